// A DOS program's bytes on the installer's own standard output or error, when that is a file
// or a pipe.

#include "files/dosfile.h"
#include "sys.h"

#include <cerrno>
#include <csignal>
#include <ctime>

namespace dos::host {

void streamwrite(int fd, const uint8_t *buf, size_t n) {
    // SIGPIPE held back for the write alone: children started later get the mask as it was.
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, &old);
    bool broken = false;
    while (n > 0) {
        ssize_t k = sys::write(fd, buf, n);
        if (k < 0 && errno == EINTR)
            continue;
        broken = k < 0 && errno == EPIPE;
        if (k <= 0)
            break;
        buf += k;
        n -= (size_t)k;
    }
    if (broken && !sigismember(&old, SIGPIPE)) {
        timespec none{};
        sigtimedwait(&pipe, nullptr, &none); // the one the write raised, taken before it acts
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

} // namespace dos::host
