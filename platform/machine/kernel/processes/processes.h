// DOS's programs (internal to machine/): loading them (loader.cpp), the shell the first one
// starts from (shell.cpp), exec (exec.cpp) and their ends (termination.cpp).
#pragma once

#include "machine/kernel/core.h"

#include <string>

namespace dos::machine {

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

// Starts a child program from INT 21h/4Bh.
Call exec(Core &c);
// Ends the running program with its code and way of ending; its parent goes on.
void terminate(Core &c, uint8_t code, uint8_t type);

} // namespace dos::machine
