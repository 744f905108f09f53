// The registers an INT hands over, between the engine and Regs (internal to cpu/):
// cpu/registers.cpp.
#pragma once

#include "machine/cpu/engine.h"
#include "machine/services.h"

namespace dos::machine {

// The engine uc's registers into r.
void readregs(const Engine *eng, uc_engine *uc, Regs &r);
// Writes the registers that differ from was (all of them with all), but IP: the engine is
// started at CS:IP afresh when a service moved it.
void writeregs(const Engine *eng, uc_engine *uc, const Regs &was, Regs &now, bool all);

} // namespace dos::machine
