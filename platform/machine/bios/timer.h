// IRQ 0 and the time of day at 0040:006Ch (internal to machine/).
//
// While INT 08h and INT 1Ch are the BIOS's own, a thread of ours counts the ticks into the
// BIOS data area as the BIOS's handler would, from the host's clock: the engine is never
// stopped for them. Once the program takes either vector, the thread only marks a tick as
// due; the run loop delivers it as IRQ 0 into the program from a block hook, where a stop
// is exact, when IF is set, IRQ 0 not masked and the last one acknowledged (port 20h).
#pragma once

#include "machine/services.h"

namespace dos::machine {

// Ticks while a program runs: the count set from the local time of day at the start.
class Ticking {
  public:
    explicit Ticking(Memory &m);
    ~Ticking();
    Ticking(const Ticking &) = delete;
    Ticking &operator=(const Ticking &) = delete;
};

// Whether the program's own handlers take the ticks (it took INT 08h or 1Ch).
void timerowner(bool program);
// A tick waits for delivery and may be delivered but for IF: cheap, for every block.
bool tickready();
// The tick is being delivered: the next waits for its end of interrupt.
void tickgiven();

// HLT: waits for the next tick, which is due from then on.
void waittick();
// After a wait of the machine's own: the ticks it took are counted or due at once, not when
// the thread next looks.
void tickswaited();

// The interrupt controller's ports as the timer sees them: 20h (end of interrupt) and 21h
// (the mask; IRQ 0 is bit 0).
void picout(uint16_t port, uint8_t value);
uint8_t picin(uint16_t port);
// Channel 0 loaded with divisor at the monotonic time since: the rate of IRQ 0 from then.
void timerrate(int64_t since, unsigned divisor);

// INT 1Ah/00h and 01h: the count and the midnight flag (cleared by the reading).
uint32_t ticksread(Memory &m, uint8_t &midnight);
void ticksset(Memory &m, uint32_t count);

} // namespace dos::machine
