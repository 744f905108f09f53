// Standard input as keys, and the terminal's input mode.
//
// One buffer holds what was read from standard input and not yet taken: the DOS machine's
// keyboard services and the installer's line input both take their bytes from it, so that
// nothing read for one is lost to the other.
//
// On a terminal the mode is switched between two: the one it had at start, and key by key
// (no canonical mode, no echo, one byte at a time, Ctrl-C still a signal). The switch keeps
// what was typed ahead. The mode at start comes back at the end of the process however it
// ends, and while a host program runs in the terminal.
//
// Key by key, the suspend key is a byte as full-screen editors have it, taken out of the
// input as it is read: the suspend gives the terminal back before anything of the job stops
// (screen/watch.cpp), where the terminal's own SIGTSTP would stop a script that started us
// at once and let its shell take the terminal while we still write to it. So no reader
// gets that byte; a Ctrl-Z byte from a pipe or file is input as any other.
//
// While the keys are held and a watcher can do the suspend, a thread of its own reads the
// terminal into the buffer, so that the suspend key stops the job at once, also while no one
// looks at the keyboard (a DOS program that computes, the title's chimes). It is then the
// one reader of the terminal; the others take from the buffer, which keeps the keys' order
// and holds keys typed ahead unseen until they are taken. In the terminal's own mode, and
// while a host program has the terminal, it reads nothing.

#include "screen/keyboard.h"
#include "ending.h"
#include "screen/watch.h"
#include "sys.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace dos::host {

namespace {

// ---- The buffer ---------------------------------------------------------------------------

struct Input {
    unsigned char buf[256];
    int have = 0, next = 0;
    bool ended = false;
};

Input in;
std::mutex inlock;         // the buffer, between the reader and those who take from it
unsigned reads = 0;        // reads the reader has made; under inlock
int arrived[2] = {-1, -1}; // readable when the reader has read since the last look
int wake[2] = {-1, -1};    // readable when the reader is to look at its turn again

// ms a wait for a key lasts before its waiter looks again: a signal (Ctrl-C, the disk swap)
// that came between the waiter's last look at its flag and the poll is seen by then.
constexpr int lookagain = 100;

void note(int fd) {
    char c = 0;
    (void)!sys::write(fd, &c, 1);
}

void drain(int fd) {
    char junk[64];
    while (sys::read(fd, junk, sizeof junk) > 0) {
    }
}

// Whether a byte can be read at once (or the end of the input is there).
bool waiting() {
    pollfd p{0, POLLIN, 0};
    int r;
    while ((r = sys::poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    return r != 0;
}

// Waits for a byte or the end of standard input where it is shared in non-blocking mode;
// false when it cannot be waited for.
bool waitinput() {
    pollfd p{0, POLLIN, 0};
    return sys::poll(&p, 1, -1) >= 0 || errno == EINTR;
}

// ---- The mode -----------------------------------------------------------------------------

termios original;
volatile sig_atomic_t saved = 0; // original holds the mode at start
volatile sig_atomic_t forever = 0, keys = 0, lent = 0;
volatile sig_atomic_t bykey = 0;    // the terminal is in the key-by-key mode
volatile sig_atomic_t byreader = 0; // the reader reads the terminal (in the key-by-key mode)
std::mutex modelock;                // a change of mode and a suspend's take turns

void setreader(bool on);

// The mode for the scopes alive now.
void apply() {
    if (!saved)
        return;
    termios t = original;
    bool held = !lent && (forever || keys);
    if (held) {
        t.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ECHONL);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        if (watching()) // else there is no one to do the suspend, and the terminal does it
            t.c_cc[VSUSP] = _POSIX_VDISABLE;
    }
    while (sys::tcsetattr(0, TCSANOW, &t) != 0 && errno == EINTR) {
    }
    bykey = held;
    setreader(held && watching());
}

// A scope's change; during a suspend the continue sets the mode.
void setmode() {
    std::lock_guard<std::mutex> hold(modelock);
    if (!suspending())
        apply();
}

void putback() {
    byreader = 0; // no lock: this may run in a signal handler
    while (saved && sys::tcsetattr(0, TCSANOW, &original) != 0 && errno == EINTR) {
    }
    bykey = 0;
}

// Takes the mode at start, once, before the first change.
void save() {
    if (saved || !sys::isatty(0) || sys::tcgetattr(0, &original) != 0)
        return;
    Holdsignals hold;
    saved = 1;
    atend(putback, putback);
}

// The byte the terminal's own mode suspends with, -1 when it has none (set to nothing, or
// no signal keys at all).
int suspendkey() {
    cc_t c = original.c_cc[VSUSP];
    return saved && (original.c_lflag & ISIG) && c != _POSIX_VDISABLE ? c : -1;
}

// Takes the suspend key out of the bytes just read (from byte from on) in the key-by-key
// mode; whether it was there. A byte read in the terminal's own mode is only that (typed
// after Ctrl-V).
bool takesuspend(int from) {
    int key = suspendkey();
    if (key < 0 || !bykey || !watching())
        return false;
    int kept = from;
    for (int i = from; i < in.have; i++)
        if (in.buf[i] != key)
            in.buf[kept++] = in.buf[i];
    bool found = kept < in.have;
    in.have = kept;
    return found;
}

// ---- The reader -------------------------------------------------------------------------

// Whether the reader has the terminal to read: the keys held, with a watcher for the suspend.
bool readerturn() {
    return saved && !lent && (forever || keys) && watching();
}

// What is there to read goes into the buffer's room; a suspend key in it starts the suspend.
// Returns the read's errno, 0 when it read or had nothing to do.
int readterminal() {
    std::lock_guard<std::mutex> hold(inlock);
    if (!byreader || in.ended || !waiting())
        return 0;
    std::memmove(in.buf, in.buf + in.next, (size_t)(in.have - in.next));
    in.have -= in.next;
    in.next = 0;
    if (in.have == (int)sizeof in.buf)
        return 0;
    ssize_t n = sys::read(0, in.buf + in.have, sizeof in.buf - (size_t)in.have);
    int err = n < 0 ? errno : 0;
    if (n > 0) {
        int from = in.have;
        in.have += (int)n;
        if (takesuspend(from))
            suspendjob();
    } else if (n == 0 || (err != EINTR && err != EAGAIN && err != EIO)) {
        in.ended = true;
    }
    reads++;
    note(arrived[1]);
    return err;
}

// A read in the background fails (its stops are blocked here): during a suspend it waits for
// the continue; otherwise the process stops as for a read of its own, until the foreground.
void background() {
    if (suspending())
        awaitsuspend();
    else if (!terminalours(0))
        ::kill(::getpid(), SIGTTIN);
    else {
        std::lock_guard<std::mutex> hold(inlock);
        in.ended = true; // a read error
        note(arrived[1]);
    }
}

void reader() {
    for (;;) {
        if (suspending()) {
            awaitsuspend(); // the terminal may be its owner's meanwhile
            continue;
        }
        bool room;
        {
            std::lock_guard<std::mutex> hold(inlock);
            room = byreader && !in.ended && (in.next > 0 || in.have < (int)sizeof in.buf);
        }
        pollfd p[2] = {{wake[0], POLLIN, 0}, {0, POLLIN, 0}};
        if (sys::poll(p, room ? 2 : 1, -1) < 0 && errno != EINTR)
            return;
        if (p[0].revents)
            drain(wake[0]);
        if (room && p[1].revents && readterminal() == EIO)
            background();
    }
}

// The reader's turn begins or ends; once no read is under way, it is over. The reader starts
// with the first turn, its signals blocked for good: they are the main thread's.
void setreader(bool on) {
    static bool started = false;
    if (on && !started) {
        if (::pipe2(arrived, O_CLOEXEC | O_NONBLOCK) != 0 ||
            ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        started = true;
        sigset_t all, old;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &old);
        std::thread(reader).detach();
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    if (!started)
        return;
    {
        std::lock_guard<std::mutex> hold(inlock);
        byreader = on;
    }
    note(wake[1]);
}

// A byte from the buffer, endofinput at the end of the input, else nokey.
int takebyte() {
    std::lock_guard<std::mutex> hold(inlock);
    if (in.next < in.have) {
        if (in.have == (int)sizeof in.buf && wake[1] >= 0)
            note(wake[1]); // room again
        return in.buf[in.next++];
    }
    return in.ended ? endofinput : nokey;
}

// In the reader's turn, waits for its next read: when wait, for the next key; otherwise only
// when a byte is there for it to read. A signal ends the wait. False when there is nothing to
// wait for or the wait failed.
bool fromreader(bool wait) {
    {
        std::lock_guard<std::mutex> hold(inlock);
        drain(arrived[0]);
        if (in.next < in.have || in.ended)
            return true;
    }
    if (!wait && !waiting())
        return false;
    pollfd p{arrived[0], POLLIN, 0};
    int r = sys::poll(&p, 1, wait ? lookagain : -1);
    return r > 0 || (wait && (r == 0 || errno == EINTR));
}

// ---- Reading ----------------------------------------------------------------------------

// Reads standard input. A read while the process group is in the background stops the
// process (SIGTTIN); during a suspend that stop could outlast the continue meant for the
// suspend (see screen/watch.cpp), so then the read fails with EINTR once the suspend is over.
// Nor does a read wait in the terminal during a suspend: it would take the line typed to
// the terminal's owner meanwhile. So a terminal is waited for by poll, and read only
// outside a suspend.
ssize_t readin(void *buf, size_t n) {
    while (saved && !lent) {
        if (suspending()) {
            awaitsuspend();
            continue;
        }
        pollfd p{0, POLLIN, 0};
        int ready = sys::poll(&p, 1, -1);
        if (ready > 0 && !suspending())
            break;
        if (ready < 0 && errno != EINTR)
            break; // the read says what is wrong
    }
    ssize_t r;
    {
        Holdjobstops hold; // in the background: EIO instead of the stop
        r = sys::read(0, buf, n);
    }
    if (r >= 0 || errno != EIO)
        return r;
    if (suspending()) {
        awaitsuspend();
        errno = EINTR;
        return -1;
    }
    pid_t front;
    if (sys::ioctl(0, TIOCGPGRP, &front) != 0 || front == ::getpgrp()) {
        errno = EIO; // a read error
        return -1;
    }
    return sys::read(0, buf, n); // a job in the background stops until it is in the foreground
}

} // namespace

int readkey(bool wait) {
    for (;;) {
        int b = takebyte();
        if (b != nokey)
            return b;
        if (readerturn()) {
            if (!fromreader(wait))
                return nokey;
            continue;
        }
        if (!wait && !waiting())
            return nokey;
        ssize_t n;
        while ((n = readin(in.buf, sizeof in.buf)) < 0 &&
               (errno == EINTR || (errno == EAGAIN && waitinput()))) {
        }
        if (n <= 0) {
            in.ended = true;
            return endofinput;
        }
        in.have = (int)n;
        in.next = 0;
        if (takesuspend(0)) {
            suspendjob();
            awaitsuspend(); // the keys typed with it are for after the continue
        }
    }
}

int readkeys(char *buf, int n) {
    int got = 0;
    while (got < n) {
        if (got > 0 && in.next == in.have && (in.ended || readerturn() || !waiting()))
            break;
        int k = readkey(true);
        if (k == endofinput)
            break;
        buf[got++] = (char)k;
    }
    return got;
}

bool keyswait() {
    if (readerturn())
        return fromreader(true);
    pollfd p{0, POLLIN, 0};
    return sys::poll(&p, 1, lookagain) >= 0 || errno == EINTR;
}

bool keyboardterminal() {
    return sys::isatty(0);
}

bool keysheld() {
    return saved && !lent && (forever || keys);
}

int endkey() {
    cc_t c = saved ? original.c_cc[VEOF] : _POSIX_VDISABLE;
    return c == _POSIX_VDISABLE ? -1 : c;
}

Keys::Keys() {
    save();
    keys = keys + 1;
    setmode();
}

Keys::~Keys() {
    keys = keys - 1;
    setmode();
}

void holdkeys() {
    save();
    forever = 1;
    setmode();
}

Lent::Lent() {
    lent = lent + 1;
    setmode();
}

Lent::~Lent() {
    lent = lent - 1;
    setmode();
}

bool terminallent() {
    return lent != 0;
}

void keysstop() {
    std::lock_guard<std::mutex> hold(modelock);
    if (terminalours(0))
        putback();
}

void keyscontinue() {
    std::lock_guard<std::mutex> hold(modelock);
    apply();
}

void keysover(void (*end)()) {
    std::lock_guard<std::mutex> hold(modelock);
    end();
    if (!lent && terminalours(0))
        apply();
}

} // namespace dos::host
