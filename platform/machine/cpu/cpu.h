// The CPU (internal to machine/): starting a program at its registers, INTs into the
// program's own handlers, and the Ctrl-C that the run serves (cpu/run.cpp, cpu/breaks.cpp).
#pragma once

#include "machine/services.h"

namespace dos::machine {

struct Core;  // kernel/core.h
struct Entry; // kernel/processes/processes.h

// Sets the registers, PSP and DTA that a program loaded with e starts with.
void enter(Core &c, const Entry &e);
// Emulates INT n into the program's handler, returning to ip.
void intinto(Core &c, uint8_t n, uint16_t ip);

// A Ctrl-C that came is served: the program ends, or its INT 23h handler runs and the call
// is made again after it. Returns whether one came.
bool ctrlbreak(Core &c);
// Whether a Ctrl-C came while the program ran, or it is to end by one.
bool interrupted();
// A Ctrl-C that came taken as the key the BIOS makes of it (2E03h): true when the program
// took INT 23h and is not to end; the Ctrl-C is then served.
bool ctrlkey();

} // namespace dos::machine
