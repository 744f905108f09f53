// The terminal's signals. Their handlers only note the signal in a pipe; a thread reads the
// pipe and does the work between two console operations, so that no frame is ever cut.

#include "screen/watch.h"
#include "ending.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "sound/speaker.h"
#include "sys.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace dos::host {

namespace {

int note[2] = {-1, -1};

void onsignal(int sig) {
    int saved = errno;
    char c = sig == SIGWINCH ? 'W' : sig == SIGTSTP ? 'Z' : 'C';
    (void)!sys::write(note[1], &c, 1);
    errno = saved;
}

void handle(int sig, void (*handler)(int)) {
    struct sigaction act {};
    act.sa_handler = handler;
    act.sa_flags = SA_RESTART;
    sigemptyset(&act.sa_mask);
    sys::sigaction(sig, &act, nullptr);
}

// Stops the process as SIGTSTP's default does (which the kernel skips for an orphaned
// process group, where no one could continue it).
void stop() {
    handle(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    handle(SIGTSTP, onsignal);
}

// The speaker is silent while the process is stopped. A host program's output is on the
// terminal and not in the cells: it stays, and the
// terminal's mode is that program's. Ours comes back drawn from the cells.
void suspend() {
    auto turn = holdconsole();
    bool lent = terminallent();
    conbeforestop(lent);
    if (!lent)
        keysstop();
    speakerpause(true);
    stop();
    speakerpause(false);
    if (lent) {
        conaftercontinue();
        return;
    }
    keyscontinue();
    conresize();
    conredraw();
}

void watch() {
    char c;
    for (;;) {
        ssize_t n = sys::read(note[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        if (c == 'Z') {
            suspend();
            continue;
        }
        auto turn = holdconsole();
        if (c == 'W')
            conresize();
        if (terminallent())
            continue; // a host program's output is on the terminal, and not in the cells
        if (c == 'C')
            keyscontinue();
        conredraw();
    }
}

} // namespace

void watchterminal() {
    static bool started = false;
    if (started || ::pipe2(note, O_CLOEXEC) != 0)
        return;
    started = true;
    ::fcntl(note[1], F_SETFL, O_NONBLOCK);
    {
        Holdsignals hold; // the thread keeps them blocked: they are the main thread's
        std::thread(watch).detach();
    }
    handle(SIGWINCH, onsignal);
    handle(SIGCONT, onsignal);
    handle(SIGTSTP, onsignal);
}

} // namespace dos::host
