// The clock: delay against the monotonic clock. A tone that is sounding goes on by itself;
// the speaker's output may use the wait for work it put off.

#include "clock.h"
#include "dos.h"
#include "sound/speaker.h"
#include "sys.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

namespace dos {

namespace host {

int64_t monotonic() {
    // A clock that cannot be read stands still at its last reading: time never runs back,
    // and a wait measured against it still ends.
    static std::atomic<int64_t> last{0};
    timespec t;
    if (sys::clock_gettime(CLOCK_MONOTONIC, &t) != 0)
        return last;
    int64_t now = (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
    last = now;
    return now;
}

// Taken at the first call, which the platform's start-up makes before main; a function's
// own static, so that no other file's start-up code can read it before it is set.
int64_t programstart() {
    static const int64_t started = monotonic();
    return started;
}

void sleepuntil(int64_t at) {
    timespec t{(time_t)(at / 1000000000), (long)(at % 1000000000)};
    while (sys::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

} // namespace host

void delay(unsigned milliseconds) {
    // The default timer slack of 50 us would be most of the error of a wait.
    static const bool sharp = ::prctl(PR_SET_TIMERSLACK, 1UL) == 0;
    (void)sharp;
    int64_t end = host::monotonic() + (int64_t)milliseconds * 1000000;
    host::speakeridle();
    host::sleepuntil(end);
}

} // namespace dos
