// The end of the process: registered work runs at exit and in the handler of the signals
// that end a run from outside. The handler does only async-signal-safe work, then ends the
// process by the same signal with its default action.

#include "ending.h"
#include "sys.h"

#include <cstdlib>

namespace dos::host {

namespace {

constexpr int ending[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

struct Hook {
    void (*atexit)();
    void (*atsignal)();
};

Hook hooks[8];
volatile sig_atomic_t count = 0;

sigset_t endingset() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending)
        sigaddset(&set, sig);
    return set;
}

void onsignal(int sig) {
    for (int i = count - 1; i >= 0; i--)
        if (hooks[i].atsignal)
            hooks[i].atsignal();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sys::sigaction(sig, &dfl, nullptr);
    ::raise(sig); // delivered as the handler returns
}

void onexit() {
    // The process is ending anyway: a signal now would only run the work twice.
    sigset_t set = endingset();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    for (int i = count - 1; i >= 0; i--)
        if (hooks[i].atexit)
            hooks[i].atexit();
}

void install() {
    struct sigaction act {};
    act.sa_handler = onsignal;
    act.sa_mask = endingset();
    // The handler's terminal calls are made in the background too: a stop in it would
    // leave the process stopped on its way out.
    sigaddset(&act.sa_mask, SIGTTIN);
    sigaddset(&act.sa_mask, SIGTTOU);
    for (int sig : ending) {
        struct sigaction old {};
        sys::sigaction(sig, nullptr, &old);
        if (old.sa_handler != SIG_IGN)
            sys::sigaction(sig, &act, nullptr);
    }
    std::atexit(onexit);
}

} // namespace

void atend(void (*atexit)(), void (*atsignal)()) {
    static const bool installed = (install(), true);
    (void)installed;
    Holdsignals hold;
    if (count < (int)(sizeof hooks / sizeof hooks[0])) {
        hooks[count] = {atexit, atsignal};
        count = count + 1;
    }
}

Holdsignals::Holdsignals() {
    sigset_t set = endingset();
    ::pthread_sigmask(SIG_BLOCK, &set, &old);
}

Holdsignals::~Holdsignals() {
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

} // namespace dos::host
