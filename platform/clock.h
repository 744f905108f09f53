// The monotonic clock (internal to the platform).
#pragma once

#include <cstdint>

namespace dos::host {

// Nanoseconds on the monotonic clock. Async-signal-safe.
int64_t monotonic();

// The monotonic time at which the program started.
int64_t programstart();

// Sleeps until the monotonic clock reads at (nanoseconds), whatever signals arrive.
void sleepuntil(int64_t at);

} // namespace dos::host
