// The BIOS segment at F000h. Vector n's default handler is F000:n*8: "int n; iret" (the trap
// the machine serves, the flags the service set copied into the caller's frame), then a
// plain retf at +5 for far calls that need one; INT 25h's and 26h's are "int n; retf", the
// caller's flags left on the stack for it to pop, the service's in FLAGS. The hardware
// interrupts that a program chains to for their work are real code: IRQ 0 (INT 08h) counts
// the ticks at 0040:006Ch, calls INT 1Ch and acknowledges the interrupt controller; IRQ 13
// (INT 75h) acknowledges both controllers and calls INT 02h, as a PC/AT's BIOS does. At the
// top: the BIOS date and the model byte of an AT; and the diskette parameter table that
// INT 1Eh points at.

#include "machine/bios/segment.h"
#include "machine/bios/bios.h"

#include <cstring>

namespace dos::machine {

namespace {

const uint8_t timercode[] = {
    0x1E,                               // push ds
    0x50,                               // push ax
    0xB8, 0x40, 0x00,                   // mov ax, 40h
    0x8E, 0xD8,                         // mov ds, ax
    0xFF, 0x06, 0x6C, 0x00,             // inc word [6Ch]
    0x75, 0x04,                         // jnz .1
    0xFF, 0x06, 0x6E, 0x00,             // inc word [6Eh]
    0x83, 0x3E, 0x6E, 0x00, 0x18,       // .1: cmp word [6Eh], 18h
    0x75, 0x15,                         // jne .2
    0x81, 0x3E, 0x6C, 0x00, 0xB0, 0x00, // cmp word [6Ch], 0B0h
    0x75, 0x0D,                         // jne .2: not midnight
    0x31, 0xC0,                         // xor ax, ax
    0xA3, 0x6C, 0x00,                   // mov [6Ch], ax
    0xA3, 0x6E, 0x00,                   // mov [6Eh], ax
    0xC6, 0x06, 0x70, 0x00, 0x01,       // mov byte [70h], 1: the midnight flag
    0xCD, 0x1C,                         // .2: int 1Ch
    0xB0, 0x20,                         // mov al, 20h
    0xE6, 0x20,                         // out 20h, al: end of interrupt
    0x58,                               // pop ax
    0x1F,                               // pop ds
    0xCF,                               // iret
};

const uint8_t fpucode[] = {
    0x50,       // push ax
    0x30, 0xC0, // xor al, al
    0xE6, 0xF0, // out 0F0h, al: the coprocessor's busy latch
    0xB0, 0x20, // mov al, 20h
    0xE6, 0xA0, // out 0A0h, al: end of interrupt, second controller
    0xE6, 0x20, // out 20h, al: and the first
    0x58,       // pop ax
    0xCD, 0x02, // int 02h
    0xCF,       // iret
};

// INT 15h/C0h's configuration table: its size, model FCh submodel 01h revision 0, and the
// features: a second interrupt controller, a real-time clock, INT 15h/4Fh called by INT 09h.
const uint8_t config[] = {0x08, 0x00, 0xFC, 0x01, 0x00, 0x70, 0x00, 0x00, 0x00, 0x00};

// The diskette parameter table of a 1.44M drive: step rate and head times, motor wait,
// 512-byte sectors, 18 a track, gap, data length, format gap and filler, settle and motor
// start times.
const uint8_t diskbase[] = {0xDF, 0x02, 0x25, 0x02, 0x12, 0x1B, 0xFF, 0x6C, 0xF6, 0x0F, 0x08};

const char date[] = "01/15/91";

void put(Memory &m, uint16_t off, const uint8_t *bytes, size_t n) {
    std::memcpy(m.base + biosbase + off, bytes, n);
}

// A near jump at vector n's handler to the code at to.
void jumpto(Memory &m, uint8_t n, uint16_t to) {
    uint16_t at = (uint16_t)(n * stubsize);
    m.wr8(biosbase + at, 0xE9);
    m.wr16(biosbase + at + 1, (uint16_t)(to - (at + 3)));
}

} // namespace

bool realcode(uint8_t n) {
    return n == 0x08 || n == 0x75;
}

bool leavesflags(uint8_t n) {
    return n == 0x25 || n == 0x26;
}

void biossegment(Memory &m) {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t stub = biosbase + n * stubsize;
        m.wr8(stub, 0xCD);
        m.wr8(stub + 1, (uint8_t)n);
        m.wr8(stub + 2, leavesflags((uint8_t)n) ? 0xCB : 0xCF);
        m.wr8(stub + 5, 0xCB);
    }
    put(m, timeroff, timercode, sizeof timercode);
    jumpto(m, 0x08, timeroff);
    put(m, fpuoff, fpucode, sizeof fpucode);
    jumpto(m, 0x75, fpuoff);
    put(m, configoff, config, sizeof config);
    put(m, diskbaseoff, diskbase, sizeof diskbase);
    m.wr16(0x1E * 4, diskbaseoff);
    put(m, 0xFFF5, reinterpret_cast<const uint8_t *>(date), 8);
    m.wr8(biosbase + 0xFFFE, 0xFC);
}

} // namespace dos::machine
