// What the DOS machine's services share (internal to machine/): the registers of the call
// being served, the machine's memory, and the state that outlives one call.
//
// The core (CPU, loader, process and console services) owns Machine and dispatches every
// INT; INT 21h's table (kernel/calls.cpp) hands each call to its handler, and the file
// services (handles, directories, disks, find) keep the handle table.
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

// The state the services share while a program (or a program it started) runs.
struct Machine {
    Memory mem;
    Regs r;
    uint16_t psp = 0; // the running program's PSP segment
    uint32_t dta = 0; // the disk transfer area, linear
    Err lasterr;      // the extended error of the last failing call (21h/59h)
    std::string why;  // with Call::fault: what went wrong, for the error line
};

// ---- File services (handles, directories, disks, find) -------------------------------------

// The handle table of a PSP (its job file table at 18h, 20 entries, FFh free).
void stdhandles(Machine &m, uint16_t psp); // 0-2: stdin, console, stderr
void inherithandles(Machine &m, uint16_t parent, uint16_t child);
void closehandles(Machine &m, uint16_t psp); // at the program's end
// Writes to handle h, whatever it now points at, as DOS's character calls do: 02h, 06h and
// 09h through handle 1 (a file after 3Ch and 46h onto it), 04h through 3, 05h through 4.
void handlewrite(Machine &m, uint16_t h, const uint8_t *bytes, size_t n);
// A byte read from handle h (03h through 3), or -1 at its end.
int handlebyte(Machine &m, uint16_t h);

// ---- Console devices, served by the core -----------------------------------------------------

// Writes to the console at its cursor, DOS's teletype rules (CR, LF, BS, BEL, TAB).
void conwrite(Machine &m, const uint8_t *bytes, size_t n);
// Reads from standard input for handle 0: a line with echo from a console, bytes otherwise.
// Returns the count, 0 at end of input.
size_t stdinread(Machine &m, uint8_t *buf, size_t n);

// ---- BIOS: video, keyboard and ports (the screen side) ---------------------------------------

Call videocall(Machine &m);                // INT 10h
Call keyscall(Machine &m);                 // INT 16h
uint8_t portin(Machine &m, uint16_t port); // ports with no device read FFh
void portout(Machine &m, uint16_t port, uint8_t value);

// Video memory at B800h and the console's cells: videoload puts the cells (and the BIOS data
// area's video fields) into memory when a program starts; videosync shows what the program
// changed there, at most every 20 ms unless final (its end). Returns whether it drew.
void videoload(Machine &m);
bool videosync(Machine &m, bool final);
// Shows at once what the program changed in video memory: before the machine waits for a key.
void videoflush();
// The engine's hooks for the screen side: a write into video memory (address addr), after
// which the machine should come back at every block (videoblock) until one returns false.
bool videowrite(Machine &m, uint32_t addr);
bool videoblock(Machine &m);

} // namespace dos::machine
