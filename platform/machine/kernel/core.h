// The DOS machine's core (internal to machine/): memory layout, memory control blocks, the
// loader and the state of the programs running on the machine.
#pragma once

#include "machine/services.h"
#include "screen/keyboard.h"
#include "screen/lineedit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dos::machine {

// ---- Layout ----------------------------------------------------------------------------------

constexpr uint16_t firstmcb = 0x0100; // the first memory control block
constexpr uint16_t memtop = 0xA000;   // conventional memory ends at 640 KiB
constexpr uint16_t stubseg = 0xF000;  // F000:n*8 is vector n's default handler (bios/segment)
constexpr uint32_t stubsize = 8;
constexpr uint32_t stubarea = stubseg * 16u;

// ---- Memory control blocks -------------------------------------------------------------------

// One free block from firstmcb to memtop.
void mcbinit(Memory &m);
// A block of paras paragraphs for owner: noerror and its segment (after its MCB), or a DOS error
// with largest the biggest free block.
Err mcballoc(Memory &m, uint16_t paras, uint16_t owner, uint16_t &seg, uint16_t &largest);
Err mcbfree(Memory &m, uint16_t seg);
// Grows or shrinks the block at seg; on nomemory, largest is the most it could have.
Err mcbresize(Memory &m, uint16_t seg, uint16_t paras, uint16_t &largest);
void mcbfreeowner(Memory &m, uint16_t owner);
// Whether the chain from firstmcb to its 'Z' block is whole.
bool mcbchain(const Memory &m);

// ---- Loading -----------------------------------------------------------------------------------

// The registers a program starts with.
struct Entry {
    uint16_t cs = 0, ip = 0, ss = 0, sp = 0, psp = 0, ax = 0;
};

// What a program is started with.
struct Start {
    std::string path; // its full DOS path
    std::string tail; // its command tail, without length byte and CR (at most 126)
    std::string env;  // the environment strings, each with its NUL (the closing NUL not)
    uint16_t parent = 0;
};

// Installs the vectors, the BIOS segment and the BIOS data area in fresh memory.
void boot(Memory &m);
// Writes the BIOS segment's code and tables at F000h.
void biossegment(Memory &m);
// Whether vector n's default handler is real code that the engine runs (the timer's and the
// coprocessor's), not a trap the machine serves.
bool realcode(uint8_t n);
// Makes the shell the first program is started from: its PSP and environment in blocks of
// its own, the standard handles in its table. Returns its PSP's segment, 0 without memory.
// (Its handles need the run's system file table.)
uint16_t shell(Machine &m);
// Loads image as DOS's exec does: environment block, PSP, COM or EXE image. Returns 0,
// badformat or nomemory; on failure memory is as it was.
Err load(Machine &m, const uint8_t *image, size_t n, const Start &s, Entry &out);

// Loads image as an overlay (4Bh AL=3) at segment seg, an EXE's relocations adjusted by
// factor. Returns 0 or badformat (also when it would not lie in conventional memory).
Err overlay(Memory &m, const uint8_t *image, size_t n, uint16_t seg, uint16_t factor);

// Parses a file name at addr into the FCB at fcb as INT 21h/29h does with the flags in how.
// Returns AL's value; used is the count of bytes taken.
uint8_t parsefcb(Memory &m, uint32_t addr, uint32_t fcb, uint8_t how, uint32_t &used);

// ---- The programs on the machine ---------------------------------------------------------------

// What the services of the core need beyond Machine: the running programs and how the last
// one ended.
// A parent waiting for its child: its registers at its 4Bh, its disk transfer area and the
// child's PSP.
struct Frame {
    Regs r;
    uint32_t dta = 0;
    uint16_t child = 0; // the PSP of the child it waits for
};

struct Core {
    Machine m;
    std::vector<Frame> parents;     // each waiting parent, innermost last
    uint16_t childstatus = 0;       // 4Dh: how the last child ended (type in AH, code in AL)
    bool breakon = false;           // 33h: Ctrl-C checked at every call
    bool done = false;              // the first program has ended
    int status = 0;                 // its exit status: code in the low byte, type in the next
    std::string reason;             // why it ended abnormally, for the error line
    bool jumped = false;            // the served call moved CS:IP
    std::optional<host::Keys> keys; // key by key while DOS programs run, not host ones
};

// INT 21h: the call AH names served, or DOS 5's answer to a function it does not define.
Call int21(Core &c);
// A call that failed: CF set, AX the code, and the code kept for 59h.
Call fail(Machine &m, Err code);
// A call that went through: CF clear.
Call done(Machine &m);
// A call that ends the program abnormally: why says what.
Call fault(Machine &m, const char *why);
// Ends the running program with its code and way of ending; its parent goes on.
void terminate(Core &c, uint8_t code, uint8_t type);
// Sets the registers, PSP and DTA that a program loaded with e starts with.
void enter(Core &c, const Entry &e);
// Starts a child program from INT 21h/4Bh.
Call exec(Core &c);
// 4Bh AL=1: the child loaded with entry e, the parameter block at block, is not started.
Call loadonly(Core &c, const Entry &e, uint32_t block);
// The next key of the one keyboard (screen/keyqueue.h): waiting for it and taking it (-1 at
// end of input, -2 when Ctrl-C came meanwhile; what the program drew shows first), or
// looking (nokey when none waits, endofinput).
int waitkey();
int peekkey();
// The same as DOS's character reads give them: a key without a character is 0, then its
// scan code at the next read.
int waitchar();
int peekchar();
// A look for a key (16h/01h, 11h; 21h/06h, 0Bh) that found the end of the input: whether the
// program is to end (Machine::why set), having done nothing but such looks for a second.
bool lookended(Machine &m);
// Every INT the program makes, before it is served: what lookended counts as a look.
void notecall(uint8_t n, const Regs &r);
// 0Ch: the keys that wait are dropped.
void flushkeys();
// A line read with the platform's line editor (screen/lineedit.h), echoed at the cursor.
host::Lineend editline(Machine &m, char *buf, int max, int &n);
// A Ctrl-C that came is served: the program ends, or its INT 23h handler runs and the call
// is made again after it. Returns whether one came (cpu/breaks.cpp).
bool ctrlbreak(Core &c);
// Whether a Ctrl-C came while the program ran, or it is to end by one.
bool interrupted();
// A Ctrl-C that came taken as the key the BIOS makes of it (2E03h): true when the program
// took INT 23h and is not to end; the Ctrl-C is then served.
bool ctrlkey();
// The vector of n as the program sees it.
uint32_t vector(const Memory &m, uint8_t n);
bool ownvector(const Memory &m, uint8_t n);
// The BIOS's services of bios/: INT 15h, and 13h, 14h, 17h, 05h, 19h (n).
Call systemcall(Machine &m);
Call devicecall(Machine &m, uint8_t n);
// INT 25h and 26h (n): absolute disk reads and writes (kernel/absdisk.cpp).
Call absdisk(Machine &m, uint8_t n);
// Whether vector n's default handler returns with RETF, leaving the caller's flags on the
// stack, as INT 25h's and 26h's do.
bool leavesflags(uint8_t n);
// Emulates INT n into the program's handler, returning to ip.
void intinto(Core &c, uint8_t n, uint16_t ip);

} // namespace dos::machine
