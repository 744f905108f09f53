// A virtual monotonic clock for a whole child process, put in with LD_PRELOAD: it stands
// still but in the process's sleeps, which return at once with the clock moved on by what
// they asked for. Every wait and tone of a run then has its length to the sample, however
// loaded the machine is. Other clocks are the real ones. Built without sanitizers, since it
// also lands in the shell scripts that stand in for the package's programs.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <dlfcn.h>

namespace {

std::atomic<int64_t> now{-1}; // nanoseconds; -1 until first read

int64_t ns(const timespec &t) {
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

timespec astime(int64_t v) {
    return {(time_t)(v / 1000000000), (long)(v % 1000000000)};
}

int realgettime(clockid_t clock, timespec *t) {
    static auto real =
        reinterpret_cast<int (*)(clockid_t, timespec *)>(::dlsym(RTLD_NEXT, "clock_gettime"));
    return real(clock, t);
}

int64_t current() {
    int64_t v = now;
    if (v < 0) {
        timespec t;
        realgettime(CLOCK_MONOTONIC, &t); // start where the real clock stands
        int64_t expected = -1;
        now.compare_exchange_strong(expected, ns(t));
        v = now;
    }
    return v;
}

void advanceto(int64_t at) {
    int64_t v = current();
    while (at > v && !now.compare_exchange_weak(v, at)) {
    }
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec *t) {
    if (clock != CLOCK_MONOTONIC)
        return realgettime(clock, t);
    *t = astime(current());
    return 0;
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec *t, timespec *rest) {
    if (clock != CLOCK_MONOTONIC) {
        static auto real = reinterpret_cast<int (*)(clockid_t, int, const timespec *, timespec *)>(
            ::dlsym(RTLD_NEXT, "clock_nanosleep"));
        return real(clock, flags, t, rest);
    }
    advanceto((flags & TIMER_ABSTIME) ? ns(*t) : current() + ns(*t));
    return 0;
}

extern "C" int nanosleep(const timespec *t, timespec *) {
    advanceto(current() + ns(*t));
    return 0;
}
