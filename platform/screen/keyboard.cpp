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

#include "screen/keyboard.h"
#include "ending.h"
#include "screen/watch.h"
#include "sys.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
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
volatile sig_atomic_t bykey = 0; // the terminal is in the key-by-key mode
std::mutex modelock;             // a change of mode and a suspend's take turns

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
}

// A scope's change; during a suspend the continue sets the mode.
void setmode() {
    std::lock_guard<std::mutex> hold(modelock);
    if (!suspending())
        apply();
}

void putback() {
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

// Takes the suspend key out of the bytes just read in the key-by-key mode; whether it was
// there. A byte read in the terminal's own mode is only that (typed after Ctrl-V).
bool takesuspend() {
    int key = suspendkey();
    if (key < 0 || !bykey || !watching())
        return false;
    int kept = 0;
    for (int i = 0; i < in.have; i++)
        if (in.buf[i] != key)
            in.buf[kept++] = in.buf[i];
    bool found = kept < in.have;
    in.have = kept;
    return found;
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
        if (in.next < in.have)
            return in.buf[in.next++];
        if (in.ended)
            return endofinput;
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
        if (takesuspend()) {
            suspendjob();
            awaitsuspend(); // the keys typed with it are for after the continue
        }
    }
}

int readkeys(char *buf, int n) {
    int got = 0;
    while (got < n) {
        if (got > 0 && in.next == in.have && (in.ended || !waiting()))
            break;
        int k = readkey(true);
        if (k == endofinput)
            break;
        buf[got++] = (char)k;
    }
    return got;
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
