// The BIOS segment at F000h and where things lie in it (internal to machine/): bios/segment.cpp.
#pragma once

#include "machine/services.h"

#include <cstdint>

namespace dos::machine {

constexpr uint16_t biosseg = 0xF000;
constexpr uint32_t biosbase = biosseg * 16u;
constexpr uint16_t stubseg = biosseg; // F000:n*8 is vector n's default handler
constexpr uint32_t stubsize = 8;
constexpr uint32_t stubarea = stubseg * 16u;
constexpr uint16_t timeroff = 0x0800;    // INT 08h's code
constexpr uint16_t fpuoff = 0x0840;      // INT 75h's code
constexpr uint16_t configoff = 0x0880;   // INT 15h/C0h's configuration table
constexpr uint16_t diskbaseoff = 0x08A0; // the diskette parameter table INT 1Eh points at
// The fonts INT 10h/1130h points at, blank (256 characters each), and an empty list of a
// 9-dot font's changes.
constexpr uint16_t font8off = 0xA000, font14off = 0xA800, font16off = 0xB600, nineoff = 0xC600;

// Writes the BIOS segment's code and tables at F000h.
void biossegment(Memory &m);
// Whether vector n's default handler is real code that the engine runs (the timer's and the
// coprocessor's), not a trap the machine serves.
bool realcode(uint8_t n);
// Whether vector n's default handler returns with RETF, leaving the caller's flags on the
// stack, as INT 25h's and 26h's do.
bool leavesflags(uint8_t n);

} // namespace dos::machine
