// Where things lie in the BIOS segment (internal to machine/).
#pragma once

#include <cstdint>

namespace dos::machine {

constexpr uint16_t biosseg = 0xF000;
constexpr uint32_t biosbase = biosseg * 16u;
constexpr uint16_t timeroff = 0x0800;    // INT 08h's code
constexpr uint16_t fpuoff = 0x0840;      // INT 75h's code
constexpr uint16_t configoff = 0x0880;   // INT 15h/C0h's configuration table
constexpr uint16_t diskbaseoff = 0x08A0; // the diskette parameter table INT 1Eh points at
// The fonts INT 10h/1130h points at, blank (256 characters each), and an empty list of a
// 9-dot font's changes.
constexpr uint16_t font8off = 0xA000, font14off = 0xA800, font16off = 0xB600, nineoff = 0xC600;

} // namespace dos::machine
