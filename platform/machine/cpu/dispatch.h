// The interrupts the machine serves itself (internal to cpu/): cpu/dispatch.cpp.
#pragma once

#include "machine/kernel/core.h"

namespace dos::machine {

// Serves INT n natively; an INT the machine does not serve ends the program (Call::fault).
Call serve(Core &c, uint8_t n);

} // namespace dos::machine
