// Work that must be done however the process ends (internal to the platform).
#pragma once

#include <csignal>

namespace dos::host {

// Registers work for the end of the process: atexit when it ends normally, atsignal when
// SIGINT, SIGQUIT, SIGTERM or SIGHUP ends it. atsignal must be async-signal-safe. Either may
// be null. The handlers leave a signal that was ignored at start ignored.
void atend(void (*atexit)(), void (*atsignal)());

// Holds the ending signals off while it lives, so that their handler never finds this
// thread's work half done. A thread started meanwhile keeps them blocked for good, which
// leaves the handler to the main thread.
class Holdsignals {
  public:
    Holdsignals();
    ~Holdsignals();
    Holdsignals(const Holdsignals &) = delete;
    Holdsignals &operator=(const Holdsignals &) = delete;

  private:
    sigset_t old;
};

} // namespace dos::host
