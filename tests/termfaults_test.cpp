// Faults at the terminal's host calls, put in through the platform's host-call table: the
// console's writes (interrupted, the terminal full for a moment, the terminal gone), the
// keyboard's reads and the switch of its mode. The run goes on through each, and the end
// still gives the terminal its default attributes and its own mode back.
//
// The console and the keyboard are the process's own, once: each case runs in a process of
// its own.

#include "dos.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "support/check.h"
#include "sys.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The calls that fail: the writes to fd from the at-th on (0 the first), times of them, with
// err (0: a write that takes nothing); reads of standard input; the waits of either; the
// terminal's mode switches.
struct Script {
    int fd = -1;
    int at = 0, times = 0, err = 0;
    int writes = 0; // writes to fd so far
    int readfails = 0, readerr = 0;
    int pollfails = 0;
    int setfails = 0;
} script;

ssize_t faultywrite(int fd, const void *p, size_t n) {
    if (fd == script.fd && script.writes++ >= script.at && script.times > 0) {
        script.times--;
        if (script.err == 0)
            return 0;
        errno = script.err;
        return -1;
    }
    return sys::libc().write(fd, p, n);
}

ssize_t faultyread(int fd, void *p, size_t n) {
    if (fd == 0 && script.readfails > 0) {
        script.readfails--;
        errno = script.readerr;
        return -1;
    }
    return sys::libc().read(fd, p, n);
}

int faultypoll(struct pollfd *fds, nfds_t n, int timeout) {
    if (timeout != 0 && script.pollfails > 0) { // a wait, not a look
        script.pollfails--;
        errno = ENOMEM;
        return -1;
    }
    return sys::libc().poll(fds, n, timeout);
}

int faultytcsetattr(int fd, int when, const struct termios *t) {
    if (script.setfails > 0) {
        script.setfails--;
        errno = EINTR;
        return -1;
    }
    return sys::libc().tcsetattr(fd, when, t);
}

void faulty(sys::Calls &c) {
    c.write = faultywrite;
    c.read = faultyread;
    c.poll = faultypoll;
    c.tcsetattr = faultytcsetattr;
}

// What a process that draws on the console in a pseudo-terminal puts there, to its end: a
// clear, then two texts, each an operation of its own, then exit. s holds its faults.
std::string drawing(const Script &s, bool texts = true) {
    int master, slave;
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        sys::Override seam;
        faulty(seam.calls);
        script = s;
        script.fd = slave;
        dos::host::attachconsole(slave, 80, 25, "UTF-8");
        dos::clrscr();
        if (texts) {
            dos::cprintf("abc");
            dos::cprintf("def");
        }
        std::exit(0);
    }
    ::close(slave);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run goes on";
    return out;
}

TEST(TerminalFaults, ConsoleWrites) {
    const std::string whole = drawing({}), cleared = drawing({}, false);
    const std::string reset = "\x1b[0m";
    ASSERT_NE(whole.find("abc"), std::string::npos);
    ASSERT_NE(whole.find("def"), std::string::npos);
    ASSERT_EQ(whole.substr(whole.size() - reset.size()), reset);
    ASSERT_EQ(cleared.substr(cleared.size() - reset.size()), reset);
    // The faults begin at the second write, the first text's.
    struct Case {
        const char *what;
        int times, err, pollfails;
        std::string out; // what reaches the terminal
    } cases[] = {
        {"interrupted", 2, EINTR, 0, whole},
        {"full for a moment", 3, EAGAIN, 0, whole},
        {"full, and no wait for it", 1, EAGAIN, 1, cleared},
        {"gone", 1, EIO, 0, cleared},
        {"taking nothing", 1, 0, 0, cleared},
    };
    for (auto &c : cases) {
        Script s;
        s.at = 1;
        s.times = c.times;
        s.err = c.err;
        s.pollfails = c.pollfails;
        EXPECT_EQ(drawing(s), c.out) << c.what;
    }
}

// Standard input with a key waiting; the write side stays open, so no end of input.
struct Keyed {
    int p[2];
    Keyed() {
        EXPECT_EQ(::pipe(p), 0);
        EXPECT_EQ(::write(p[1], "k", 1), 1);
        ::dup2(p[0], 0);
    }
};

TEST(TerminalFaults, KeyboardReads) {
    struct Case {
        const char *what;
        int fails, err, pollfails;
        int key;
    } cases[] = {
        {"no fault", 0, 0, 0, 'k'},
        {"interrupted", 2, EINTR, 0, 'k'},
        {"shared in non-blocking mode", 2, EAGAIN, 0, 'k'},
        {"non-blocking, and no wait for it", 1, EAGAIN, 1, dos::host::endofinput},
        {"input/output error", 1, EIO, 0, dos::host::endofinput},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        fx::inchild([&] {
            Keyed input;
            sys::Override seam;
            faulty(seam.calls);
            script.readfails = c.fails;
            script.readerr = c.err;
            script.pollfails = c.pollfails;
            EXPECT_EQ(dos::host::readkey(true), c.key);
            if (c.key == dos::host::endofinput) {
                EXPECT_EQ(dos::host::readkey(true), dos::host::endofinput) << "for good";
            }
        });
    }
}

// The switch to key by key, and back, goes through an interrupted mode change.
TEST(TerminalFaults, KeyModeThroughInterruptions) {
    fx::inchild([] {
        int master, slave;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ::dup2(slave, 0);
        sys::Override seam;
        faulty(seam.calls);
        termios t{};
        {
            script.setfails = 2;
            dos::host::Keys keys;
            ::tcgetattr(0, &t);
            EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "key by key";
            script.setfails = 2;
        }
        ::tcgetattr(0, &t);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), (tcflag_t)(ICANON | ECHO)) << "its own mode back";
    });
}

} // namespace
