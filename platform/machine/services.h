// What the DOS machine's services share (internal to machine/): the registers of the call
// being served, the machine's memory, and the state that outlives one call.
//
// The CPU (cpu/cpu.h) owns Machine and dispatches every INT to the BIOS (bios/bios.h) or to
// DOS, whose table of INT 21h (kernel/calls.h) hands each call to its handler: the programs'
// (kernel/processes/), the console's (kernel/console/) and the files' (kernel/files/). The
// console is reached through one table (console.h).
#pragma once

#include "doserr.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace dos::machine {

// The program's registers at its INT: read before a call is served, written back after.
struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, sp = 0;
    uint16_t cs = 0, ds = 0, es = 0, ss = 0, ip = 0, flags = 0;

    uint8_t ah() const {
        return (uint8_t)(ax >> 8);
    }
    uint8_t al() const {
        return (uint8_t)ax;
    }
    void setah(uint8_t v) {
        ax = (uint16_t)((ax & 0x00FF) | (v << 8));
    }
    void setal(uint8_t v) {
        ax = (uint16_t)((ax & 0xFF00) | v);
    }
    bool carry() const {
        return flags & 1;
    }
    void ok() {
        flags &= (uint16_t)~1u;
    } // CF clear
    void fail(Err code) {
        ax = code.n;
        flags |= 1;
    } // CF set, AX the DOS error code
};

// Real-mode memory: the first MiB and the 64 KiB - 16 above it that FFFF:xxxx reaches.
// Every access a service makes on a program's behalf goes through the checks here, so that
// a pointer running off the end is seen, never followed.
struct Memory {
    static constexpr uint32_t size = 0x110000;
    uint8_t *base = nullptr;

    static uint32_t lin(uint16_t seg, uint16_t off) {
        return seg * 16u + off;
    }
    bool span(uint32_t addr, uint32_t n) const {
        return addr <= size && n <= size - addr;
    }
    // n bytes at addr, or nullptr when they run off memory.
    uint8_t *at(uint32_t addr, uint32_t n) {
        return span(addr, n) ? base + addr : nullptr;
    }
    uint8_t rd8(uint32_t addr) const {
        return base[addr];
    }
    uint16_t rd16(uint32_t addr) const {
        return (uint16_t)(base[addr] | base[addr + 1] << 8);
    }
    void wr8(uint32_t addr, uint8_t v) {
        base[addr] = v;
    }
    void wr16(uint32_t addr, uint16_t v) {
        base[addr] = (uint8_t)v;
        base[addr + 1] = (uint8_t)(v >> 8);
    }
    // The NUL-terminated string at addr, at most max bytes before its NUL; false when it is
    // longer or runs off memory.
    bool asciiz(uint32_t addr, size_t max, std::string &out) const {
        out.clear();
        for (uint32_t a = addr; a < size && out.size() <= max; a++) {
            if (base[a] == 0)
                return true;
            out += (char)base[a];
        }
        return false;
    }
};

// How a call was served.
enum class Call {
    unserved, // not one of this part's calls
    served,   // done; the result is in the registers
    fault,    // the program is to end abnormally; Machine::why says what
};

// The looks for a key at the end of the input that lookended counts (bios/keys.cpp).
struct Looks {
    int64_t from = -1;   // when they began, -1 after anything else
    uint64_t others = 0; // the calls that are no look
    uint64_t at = 0;     // others at the last look
};

// The BIOS's video (bios/video.cpp), set as the machine starts and by INT 10h.
struct Video {
    int64_t lastsync = 0;                        // when video memory was last shown
    bool offscreen = false, shapehidden = false; // the two ways a program hides the cursor
    bool pending = false;                        // video memory was written since it was last shown
    unsigned unclocked = 0;                      // calls of videosync since it last read the clock
    int cols = 0;                                // the mode's columns: 80, or 40 in modes 0 and 1
    int rows = 0;                                // its rows: 25, or what a font gave
    int scanlines = 0; // the next text mode's: 400, or 200 or 350 as 12h/BL=30h chose
    uint32_t vram = 0; // where its video memory is: B800h, or B000h in mode 7
};

// The state the services share while a program (or a program it started) runs.
struct Machine {
    Memory mem;
    Regs r;
    uint16_t psp = 0; // the running program's PSP segment
    uint32_t dta = 0; // the disk transfer area, linear
    Err lasterr;      // the extended error of the last failing call (21h/59h)
    std::string why;  // with Call::fault: what went wrong, for the error line
    Looks looks;
    Video video;
};

} // namespace dos::machine
