// DOS's own data in the machine's memory (internal to machine/), below the first MCB: what
// DOS keeps there and what its calls give programs pointers to (34h, 52h, 1Fh/32h, 63h, 65h).
#pragma once

#include "machine/services.h"

namespace dos::machine {

constexpr uint16_t dosseg = 0x00D0; // 00D0:0000-02FF, between the vectors' handlers and MCBs

// Offsets in dosseg.
enum : uint16_t {
    criterr = 0x00,     // the critical error flag, just before InDOS as on DOS
    indos = 0x01,       // InDOS: 0, as no program runs inside DOS here
    strategy = 0x02,    // 58h: the allocation strategy (0 first, 1 best, 2 last fit)
    verifyon = 0x03,    // 2Eh, 54h
    switchar = 0x04,    // 37h
    mediaid = 0x05,     // 1Bh, 1Ch: F8h, a fixed disk
    dbcs = 0x06,        // 63h, 65h/07h: an empty table of lead bytes (4 bytes)
    machname = 0x0A,    // 5Eh/00h: no name
    sysvars = 0x20,     // 52h: the list of lists (the first MCB's segment in the word before)
    dpbat = 0x60,       // 1Fh, 32h: a drive's parameter block (33 bytes), made when asked
    fileterm = 0x90,    // 65h/05h: what ends a file name
    upcase = 0xB0,      // 65h/02h: upper case of 80h-FFh in the code page
    fileupcase = 0x132, // 65h/04h: upper case of 80h-FFh in file names
    collate = 0x1B4,    // 65h/06h: the collating sequence
    dosdataend = 0x2B6,
};

inline uint32_t dosdata(uint16_t off) {
    return Memory::lin(dosseg, off);
}

// The code page of the console's cells, the one the machine reports.
constexpr uint16_t codepage = 866;

// DOS's data of a fresh machine.
void dosdatainit(Memory &m);
// The upper case of a byte of the code page (80h-FFh too), as 65h/20h gives it.
uint8_t upcased(uint8_t c);

} // namespace dos::machine
