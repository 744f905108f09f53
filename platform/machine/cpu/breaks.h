// Ctrl-C and SIGQUIT while a DOS program runs (internal to cpu/). A Ctrl-C goes to the
// program's INT 23h at its next DOS call, as on DOS; the program is ended (type 1) at once
// when it left INT 23h to the machine, when a second Ctrl-C comes before it has made a DOS
// call, when one still waits after a second, and on SIGQUIT (then with every program of the
// run). Only a program that is to end is stopped from outside the engine's hooks: a stop
// from a signal or another thread, then a start again, was measured to corrupt a running
// program's registers.
#pragma once

#include "machine/kernel/core.h"

namespace dos::machine {

// While one lives, SIGINT and SIGQUIT are served for the program running on c, and stop
// (async-signal-safe, callable from any thread) stops the engine when it is to end; the
// signals' handling before comes back at its end.
class Breaks {
  public:
    Breaks(Core &c, void (*stop)());
    ~Breaks();
    Breaks(const Breaks &) = delete;
    Breaks &operator=(const Breaks &) = delete;
};

// Whether the running program is to end by Ctrl-C or SIGQUIT.
bool breakend();
// Ends it (with type 1; on SIGQUIT every program of the run) and forgets what came.
void endbybreak(Core &c);
// The program made a DOS call.
void doscall();

} // namespace dos::machine
