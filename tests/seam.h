// Test support on the platform's host-call table: a virtual monotonic clock for this process.
#pragma once

#include "sys.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace fx {

// While it lives, CLOCK_MONOTONIC stands still at now but in sleeps, which return at once
// with the clock moved to their end: waits and recordings come out to the sample. A test may
// move now itself, or make a call fail with failgettime / interrupt sleeps with interrupts.
// The DOS machine's tick thread reads it beside the thread that sleeps.
struct VirtualClock {
    static inline std::atomic<int64_t> now = 1000000000; // nanoseconds
    static inline int failgettime = 0;                   // that many clock reads fail with EINVAL
    static inline int interrupts = 0;                    // that many sleeps end half way with EINTR
    static inline int sleeps = 0;                        // sleeps asked for

    sys::Override seam;

    VirtualClock() {
        now = 1000000000;
        failgettime = interrupts = sleeps = 0;
        seam.calls.clock_gettime = gettime;
        seam.calls.clock_nanosleep = nanosleep;
    }

    static int gettime(clockid_t clock, timespec *t) {
        if (clock != CLOCK_MONOTONIC)
            return sys::libc().clock_gettime(clock, t);
        if (failgettime > 0) {
            failgettime--;
            errno = EINVAL;
            return -1;
        }
        int64_t v = now;
        *t = {(time_t)(v / 1000000000), (long)(v % 1000000000)};
        return 0;
    }

    static int nanosleep(clockid_t clock, int flags, const timespec *t, timespec *rest) {
        if (clock != CLOCK_MONOTONIC)
            return sys::libc().clock_nanosleep(clock, flags, t, rest);
        sleeps++;
        int64_t want = (int64_t)t->tv_sec * 1000000000 + t->tv_nsec;
        int64_t end = (flags & TIMER_ABSTIME) ? want : now + want;
        if (interrupts > 0 && end > now) {
            interrupts--;
            now += (end - now) / 2;
            return EINTR;
        }
        if (end > now)
            now = end;
        return 0;
    }
};

} // namespace fx
