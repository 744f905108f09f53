// The terminal's signals. Their handlers only note the signal in a pipe; a thread reads the
// pipe and does the work between two console operations, so that no frame is ever cut.
//
// A suspend is not atomic: between SIGTSTP and the stop, the terminal's owner may already
// have taken the terminal back (a shell does once a script that started us has stopped).
// A terminal call made then would stop the process by SIGTTIN or SIGTTOU, and the
// continue meant for the suspend would end that stop instead, leaving the suspend's own
// stop with no one to continue it. So the watcher's calls never stop the process, the
// keyboard waits out a suspend rather than read, and a suspend whose process has been
// stopped and continued meanwhile does not stop it again. Once the terminal is no longer
// ours (another process group in its foreground), nothing is written to it until the
// continue.
//
// The suspend key typed while the keys are held has no such race: the terminal is given
// back first, and only then is the whole job stopped (a script that started us with it).

#include "screen/watch.h"
#include "ending.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "sound/speaker.h"
#include "sys.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace dos::host {

namespace {

int note[2] = {-1, -1};
std::atomic<int> continues{0}; // SIGCONTs so far
std::atomic<int> stopfrom{0};  // continues at the last SIGTSTP
std::atomic<int> pending{0};   // SIGTSTPs noted and not yet done
std::mutex suspendlock;
std::condition_variable suspended;

void onsignal(int sig) {
    int saved = errno;
    if (sig == SIGCONT)
        continues++;
    if (sig == SIGTSTP) {
        stopfrom = continues.load();
        pending++;
    }
    char c = sig == SIGWINCH ? 'W' : sig == SIGTSTP ? 'Z' : 'C';
    (void)!sys::write(note[1], &c, 1);
    errno = saved;
}

void endsuspend() {
    keysover([] {
        std::lock_guard<std::mutex> hold(suspendlock);
        pending--;
        suspended.notify_all();
    });
}

void handle(int sig, void (*handler)(int)) {
    struct sigaction act {};
    act.sa_handler = handler;
    act.sa_flags = SA_RESTART;
    sigemptyset(&act.sa_mask);
    sys::sigaction(sig, &act, nullptr);
}

// Stops the process as SIGTSTP's default does (which the kernel skips for an orphaned
// process group, where no one could continue it), unless it has been continued since the
// SIGTSTP: then it has been stopped already. job: the rest of the process group first, as
// the terminal's suspend character would; ignored here meanwhile, the signal is not ours
// to note.
void stop(bool job) {
    if (continues != stopfrom)
        return;
    if (job) {
        handle(SIGTSTP, SIG_IGN);
        ::kill(0, SIGTSTP);
    }
    handle(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    handle(SIGTSTP, onsignal);
}

// The speaker is silent while the process is stopped. A host program's output is on the
// terminal and not in the cells: it stays, and the terminal's mode is that program's. Ours
// comes back drawn from the cells.
void suspend(bool job) {
    auto turn = holdconsole();
    bool lent = terminallent();
    bool kept = conbeforestop(lent);
    if (!lent)
        keysstop();
    speakerpause(true);
    stop(job);
    speakerpause(false);
    if (lent) {
        if (kept)
            conaftercontinue();
        return; // the host program's mode, or ours at the end of the suspend if it has ended
    }
    keyscontinue();
    conresize();
    conredraw();
}

void watch() {
    Holdjobstops hold; // for good: this thread's terminal calls never stop the process
    char c;
    for (;;) {
        ssize_t n = sys::read(note[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        if (c == 'Z' || c == 'K') {
            suspend(c == 'K');
            endsuspend();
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

bool suspending() {
    return pending != 0;
}

bool watching() {
    return note[1] >= 0;
}

void suspendjob() {
    stopfrom = continues.load();
    pending++;
    char c = 'K';
    (void)!sys::write(note[1], &c, 1);
}

bool terminalours(int fd) {
    pid_t front;
    return sys::ioctl(fd, TIOCGPGRP, &front) != 0 || front == ::getpgrp();
}

void awaitsuspend() {
    std::unique_lock<std::mutex> hold(suspendlock);
    suspended.wait(hold, [] { return pending == 0; });
}

Holdjobstops::Holdjobstops() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTTIN);
    sigaddset(&set, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &set, &old);
}

Holdjobstops::~Holdjobstops() {
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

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
