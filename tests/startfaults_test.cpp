// Faults at the host calls of a program start, put in through the platform's host-call table:
// the spawn and the wait, the image's first bytes, the CPU engine's library, a DOS program's
// own exec, the DOS machine's clock, and the reads of the settings. Each start gives its DOS
// error number and error line, or goes through; nothing is left behind half done (no child,
// no handle, no signal disposition, no terminal mode).
//
// The engine is loaded once a process and kept, so every case that runs the DOS machine runs
// in a process of its own.

#include "dos.h"
#include "ending.h"
#include "fixture.h"
#include "settings.h"
#include "support/check.h"
#include "sys.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// A call that fails: with err, for the next times calls.
struct Fault {
    int err = 0;
    int times = 0;
};

bool fails(Fault &f) {
    if (f.times == 0)
        return false;
    f.times--;
    errno = f.err;
    return true;
}

// What the faulty calls below do; set by each case.
struct Script {
    std::string file; // the host file (by its name) whose open, fstat and reads fail
    Fault open, fstat, read, spawn, wait, dlopen, dlsym;
    Fault poll;              // a wait for standard input
    int keys = -1;           // where a key is put in while a wait fails
    const char *symbol = ""; // the engine's symbol that dlsym fails to find
    time_t realtime = 0;     // the host's wall clock, when not 0
    int filefd = -1;
} script;

bool isfile(const char *path) {
    size_t n = std::strlen(path), k = script.file.size();
    return k && n > k && path[n - k - 1] == '/' && script.file == path + n - k;
}

int faultyopen(const char *path, int flags, mode_t mode) {
    bool target = isfile(path);
    if (target && fails(script.open))
        return -1;
    int fd = sys::libc().open(path, flags, mode);
    if (target)
        script.filefd = fd;
    return fd;
}

int faultyfstat(int fd, struct stat *st) {
    if (fd == script.filefd && fails(script.fstat))
        return -1;
    return sys::libc().fstat(fd, st);
}

ssize_t faultyread(int fd, void *buf, size_t n) {
    if (fd == script.filefd && fails(script.read))
        return -1;
    return sys::libc().read(fd, buf, n);
}

int faultyclose(int fd) {
    if (fd == script.filefd)
        script.filefd = -1;
    return sys::libc().close(fd);
}

int faultyspawn(pid_t *pid, const char *path, const posix_spawn_file_actions_t *fa,
                const posix_spawnattr_t *attr, char *const argv[], char *const envp[]) {
    if (fails(script.spawn))
        return script.spawn.err;
    return sys::libc().posix_spawn(pid, path, fa, attr, argv, envp);
}

// A wait that fails other than by an interruption finds the child reaped already, as when
// someone else waited for it.
pid_t faultywaitpid(pid_t pid, int *ws, int options) {
    if (script.wait.times != 0 && script.wait.err != EINTR) {
        int lost;
        sys::libc().waitpid(pid, &lost, 0);
    }
    if (fails(script.wait))
        return -1;
    return sys::libc().waitpid(pid, ws, options);
}

void *faultydlopen(const char *file, int mode) {
    return fails(script.dlopen) ? nullptr : sys::libc().dlopen(file, mode);
}

void *faultydlsym(void *lib, const char *name) {
    if (std::strcmp(name, script.symbol) == 0 && fails(script.dlsym))
        return nullptr;
    return sys::libc().dlsym(lib, name);
}

int faultypoll(struct pollfd *fds, nfds_t n, int timeout) {
    if (timeout != 0 && fails(script.poll)) { // a wait, not a look
        if (script.keys >= 0)
            (void)!sys::libc().write(script.keys, "q", 1);
        return -1;
    }
    return sys::libc().poll(fds, n, timeout);
}

int faultyclock(clockid_t clock, struct timespec *t) {
    if (clock != CLOCK_REALTIME || !script.realtime)
        return sys::libc().clock_gettime(clock, t);
    *t = {script.realtime, 250000000};
    return 0;
}

void faulty(sys::Calls &c) {
    c.open = faultyopen;
    c.fstat = faultyfstat;
    c.read = faultyread;
    c.close = faultyclose;
    c.posix_spawn = faultyspawn;
    c.waitpid = faultywaitpid;
    c.dlopen = faultydlopen;
    c.dlsym = faultydlsym;
    c.clock_gettime = faultyclock;
    c.poll = faultypoll;
}

// What fn writes to the standard error stream.
std::string stderrof(const std::function<void()> &fn) {
    fx::Tree t;
    std::fflush(stderr);
    int saved = ::dup(2);
    int fd = ::open(t.at("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::close(fd);
    fn();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return t.read("err");
}

// The installer's line for a start that failed: "Error : " and the error's message.
std::string errorline() {
    return stderrof([] { dos::perror("Error : "); });
}

// What a start may leave behind: its open handles, the signal dispositions it changes while
// a child runs, children not waited for.
struct Left {
    int fds = 0;
    void (*handler[3])(int) = {};
    bool children = false;

    static Left now() {
        Left l;
        DIR *d = ::opendir("/proc/self/fd");
        while (::readdir(d))
            l.fds++;
        ::closedir(d);
        const int sigs[] = {SIGINT, SIGQUIT, SIGCHLD};
        for (int i = 0; i < 3; i++) {
            struct sigaction old {};
            ::sigaction(sigs[i], nullptr, &old);
            l.handler[i] = old.sa_handler;
        }
        int ws;
        l.children = ::waitpid(-1, &ws, WNOHANG) != -1 || errno != ECHILD;
        return l;
    }
    bool operator==(const Left &o) const {
        return fds == o.fds && std::equal(handler, handler + 3, o.handler) &&
               children == o.children;
    }
};

std::ostream &operator<<(std::ostream &os, const Left &l) {
    return os << l.fds << " handles, " << (l.children ? "children left" : "no child");
}

struct StartFaults : testing::Test {
    fx::Tree t;
    void SetUp() override {
        script = Script{};
        t.mkdir("c/Work");
        std::string drives = "C=" + t.at("c");
        ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c/Work")), "");
        // A host program that leaves a record of its run and exits with 3.
        t.write("c/Work/tool.exe", "#!/bin/sh\necho ran >" + t.at("record") + "\nexit 3\n", 0755);
        // A DOS program: mov ax,4C07h; int 21h.
        t.write("c/Work/prog.com", std::string("\xB8\x07\x4C\xCD\x21", 5));
    }
    bool ran() {
        bool r = t.exists("record");
        ::unlink(t.at("record").c_str());
        return r;
    }
};

// A start's outcome: its result, and for a failure the error number and the line.
struct Outcome {
    int status;
    int err = 0;
    std::string line = "";
};

void expectoutcome(int status, const Outcome &want) {
    EXPECT_EQ(status, want.status);
    if (want.status == -1) {
        EXPECT_EQ(dos::errnum, want.err);
        EXPECT_EQ(errorline(), "Error : : " + want.line + "\n");
    }
}

TEST_F(StartFaults, HostProgramStart) {
    struct Case {
        const char *what;
        Fault Script::*call; // the call that fails
        Fault fault;
        Outcome want;
        bool started = false; // the child ran
    } cases[] = {
        {"no fault", &Script::spawn, {}, {3}, true},
        {"spawn: no such file", &Script::spawn, {ENOENT, 1}, {-1, 2, "No such file or directory"}},
        {"spawn: permission", &Script::spawn, {EACCES, 1}, {-1, 5, "Permission denied"}},
        {"spawn: exec format", &Script::spawn, {ENOEXEC, 1}, {-1, 21, "Exec format error"}},
        {"spawn: memory", &Script::spawn, {ENOMEM, 1}, {-1, 8, "Not enough memory"}},
        {"spawn: arguments", &Script::spawn, {E2BIG, 1}, {-1, 20, "Arg list too big"}},
        {"spawn: handles", &Script::spawn, {EMFILE, 1}, {-1, 4, "Too many open files"}},
        {"spawn: no DOS number", &Script::spawn, {EIO, 1}, {-1, -1, "Unknown error"}},
        {"spawn interrupted", &Script::spawn, {EINTR, 2}, {3}, true},
        {"wait interrupted", &Script::wait, {EINTR, 3}, {3}, true},
        {"wait finds no child", &Script::wait, {ECHILD, 1}, {-1, -1, "Unknown error"}, true},
        {"wait fails", &Script::wait, {EINVAL, 1}, {-1, 19, "Invalid argument"}, true},
        {"image open interrupted", &Script::open, {EINTR, 2}, {3}, true},
        {"image open: input/output", &Script::open, {EIO, 1}, {-1, 5, "Permission denied"}},
        {"image open: gone", &Script::open, {ENOENT, 1}, {-1, 2, "No such file or directory"}},
        {"image open: handles", &Script::open, {EMFILE, 1}, {-1, 4, "Too many open files"}},
        {"image fstat fails", &Script::fstat, {EIO, 1}, {-1, 5, "Permission denied"}},
        {"image read interrupted", &Script::read, {EINTR, 2}, {3}, true},
        {"image read: input/output", &Script::read, {EIO, 1}, {-1, 5, "Permission denied"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        Left before = Left::now();
        sys::Override seam;
        faulty(seam.calls);
        script = Script{};
        script.file = "tool.exe";
        script.*c.call = c.fault;
        dos::errnum = 0;
        expectoutcome(dos::spawnlp(dos::P_WAIT, "tool", "tool", nullptr), c.want);
        EXPECT_EQ(ran(), c.started);
        EXPECT_EQ(Left::now(), before);
        EXPECT_EQ(script.filefd, -1) << "the image left open";
    }
}

// A parent may hand SIGCHLD on ignored; then a child leaves no status, unless the start puts
// the default back while it waits.
TEST_F(StartFaults, ChildStatusReadWhileSigchldIgnored) {
    struct sigaction ign {
    }, old{};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGCHLD, &ign, &old);
    int status = dos::spawnlp(dos::P_WAIT, "tool", "tool", nullptr);
    struct sigaction after {};
    ::sigaction(SIGCHLD, &old, &after);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << "the disposition handed on comes back";
}

// Runs fn in a child process with a pseudo-terminal as its standard input and no controlling
// terminal; the child's failures show in its output and exit status. Once the child has
// ended, however, the terminal must be in the mode it had before.
void onterminal(const std::function<void()> &fn) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios was{}, now{};
    ::tcgetattr(slave, &was);
    fx::inchild([&] {
        ::setsid();
        ::dup2(slave, 0);
        fn();
    });
    ::tcgetattr(slave, &now);
    EXPECT_EQ(now.c_lflag, was.c_lflag) << "the terminal's mode";
    EXPECT_EQ(now.c_iflag, was.c_iflag);
    ::close(slave);
    ::close(master);
}

TEST_F(StartFaults, DosProgramStart) {
    struct Case {
        const char *what;
        Fault Script::*call;
        Fault fault;
        Outcome want;
    } cases[] = {
        {"no fault", &Script::read, {}, {7}},
#ifndef ZOZOROZU_ENGINE_BUNDLED // the bundled engine is linked in, not loaded
        {"engine library not loadable", &Script::dlopen, {0, 1}, {-1, 21, "Exec format error"}},
        {"engine call missing", &Script::dlsym, {0, 1}, {-1, 21, "Exec format error"}},
#endif
        {"image read interrupted", &Script::read, {EINTR, 1}, {7}},
        {"image read: input/output", &Script::read, {EIO, 1}, {-1, 5, "Permission denied"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        onterminal([&] {
            dos::host::atend(nullptr, nullptr); // the ending's handlers, in place for good
            Left before = Left::now();
            sys::Override seam;
            faulty(seam.calls);
            script.file = "prog.com";
            script.symbol = "uc_emu_start";
            script.*c.call = c.fault;
            expectoutcome(dos::spawnlp(dos::P_WAIT, "prog", "prog", nullptr), c.want);
            EXPECT_EQ(Left::now(), before);
            // A host program starts as ever after the machine could not.
            EXPECT_EQ(dos::spawnlp(dos::P_WAIT, "tool", "tool", nullptr), 3);
        });
    }
}

// A DOS program's own exec (21h/4Bh) of a child started through the faults (a host one is
// refused with 11): the parent writes what 4Bh returned (AX, the carry) and what 4Dh gives.
TEST_F(StartFaults, ExecOfAChild) {
    t.write("c/Work/exec.com", fx::Tree::slurp(std::string(DOS_PROGRAMS_DIR) + "/core_exec.com"));
    struct Case {
        const char *what, *child;
        Fault Script::*call;
        Fault fault;
        std::string err;
    } cases[] = {
        {"no fault", "prog.com", &Script::open, {}, "4B00 0000 0007 ok"},
        {"open interrupted", "prog.com", &Script::open, {EINTR, 2}, "4B00 0000 0007 ok"},
        {"open refused", "prog.com", &Script::open, {EACCES, 1}, "0005 0001 0000 ok"},
        {"fstat fails", "prog.com", &Script::fstat, {EIO, 1}, "0005 0001 0000 ok"},
        {"read interrupted", "prog.com", &Script::read, {EINTR, 1}, "4B00 0000 0007 ok"},
        {"read: input/output", "prog.com", &Script::read, {EIO, 1}, "0005 0001 0000 ok"},
        // A host program is never started from a DOS program, whatever the host would say.
        {"host child", "tool.exe", &Script::spawn, {}, "000B 0001 0000 ok"},
        {"host child unreadable", "tool.exe", &Script::read, {EIO, 1}, "0005 0001 0000 ok"},
        {"host child: memory", "tool.exe", &Script::spawn, {ENOMEM, 1}, "000B 0001 0000 ok"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        onterminal([&] {
            sys::Override seam;
            faulty(seam.calls);
            script.file = c.child;
            script.*c.call = c.fault;
            int status = 0;
            std::string err = stderrof(
                [&] { status = dos::spawnlp(dos::P_WAIT, "exec", "exec", c.child, nullptr); });
            EXPECT_EQ(status, 0);
            EXPECT_EQ(err, c.err);
            EXPECT_EQ(script.filefd, -1) << "the image left open";
        });
    }
}

// A DOS program waiting for a key (21h/08h) while the wait for standard input fails: a key
// typed meanwhile is read after an interruption; a wait that cannot be made is the end of input.
TEST_F(StartFaults, KeyWaitOfADosProgram) {
    t.write("c/Work/keys.com", fx::Tree::slurp(std::string(DOS_PROGRAMS_DIR) + "/core_keys.com"));
    struct Case {
        const char *what;
        Fault fault;
        int status;
        std::string err, reason;
    } cases[] = {
        {"interrupted", {EINTR, 1}, 0, "keys: 0071 ", ""},
        {"interrupted again and again", {EINTR, 5}, 0, "keys: 0071 ", ""},
        {"failing", {ENOMEM, 1}, 2 << 8, "keys: ", "end of input while waiting for a key"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        onterminal([&] {
            int p[2];
            ASSERT_EQ(::pipe(p), 0);
            int terminal = ::dup(0);
            ::dup2(p[0], 0);
            ::close(p[0]);
            sys::Override seam;
            faulty(seam.calls);
            script.poll = c.fault;
            script.keys = p[1];
            int status = -1;
            std::string err =
                stderrof([&] { status = dos::spawnlp(dos::P_WAIT, "keys", "keys", nullptr); });
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(err, c.err);
            EXPECT_STREQ(dos::endreason(), c.reason.c_str());
            ::dup2(terminal, 0);
            ::close(terminal);
            ::close(p[1]);
        });
    }
}

// A monotonic clock that moves on 10 ms at each reading of the thread that runs the program,
// whatever the machine's load; the machine's other threads (the timer's) read it standing.
std::atomic<int64_t> fakenow{0};
std::thread::id stepper;
int steppedclock(clockid_t clock, timespec *t) {
    if (clock != CLOCK_MONOTONIC)
        return sys::libc().clock_gettime(clock, t);
    int64_t now = std::this_thread::get_id() == stepper ? fakenow += 10000000 : fakenow.load();
    *t = {(time_t)(now / 1000000000), (long)(now % 1000000000)};
    return 0;
}

// At the end of the input a program that only looks for a key is ended once its looks have
// taken a second of the platform's clock: here a second of readings, on any machine.
TEST_F(StartFaults, APeekLoopEndsAfterASecondOfTheClock) {
    t.write("c/Work/peek.com", fx::Tree::slurp(std::string(DOS_PROGRAMS_DIR) + "/hst_peek.com"));
    for (const char *look : {"b", "e", "k", "d"}) {
        SCOPED_TRACE(look);
        onterminal([&] {
            int none = ::open("/dev/null", O_RDONLY);
            ::dup2(none, 0);
            ::close(none);
            ::alarm(10); // a loop that is never ended fails the test, never hangs it
            stepper = std::this_thread::get_id();
            sys::Override seam;
            seam.calls.clock_gettime = steppedclock;
            int status = -1;
            std::string err = stderrof(
                [&] { status = dos::spawnlp(dos::P_WAIT, "peek", "peek", look, nullptr); });
            int64_t readings = fakenow / 10000000;
            EXPECT_EQ(status, 2 << 8);
            EXPECT_STREQ(dos::endreason(), "end of input while waiting for a key");
            EXPECT_GE(readings, 100);
            EXPECT_LT(readings, 400) << "the looks' second, not a second of anything else";
        });
    }
}

// The DOS machine's date, time and tick count come from the host's wall clock in local time.
TEST_F(StartFaults, DosDateAndTimeFromTheHostClock) {
    struct Case {
        const char *what;
        std::string code; // ends with AL as the exit code
        int want;
    } cases[] = {
        {"21h/2Ch minutes", "\xB4\x2C\xCD\x21\x88\xC8", 7},
        {"21h/2Ch hours", std::string("\xB4\x2C\xCD\x21\x88\xE8", 6), 10},
        {"21h/2Ch seconds", "\xB4\x2C\xCD\x21\x88\xF0", 30},
        {"21h/2Ch hundredths", "\xB4\x2C\xCD\x21\x88\xD0", 25},
        {"21h/2Ah day", "\xB4\x2A\xCD\x21\x88\xD0", 22},
        {"21h/2Ah month", "\xB4\x2A\xCD\x21\x88\xF0", 12},
        {"21h/2Ah weekday", "\xB4\x2A\xCD\x21", 2},
        // 10:07:30.25 is 36450.25 s into the day, 663631 ticks of 65536 / 1193182 s.
        {"1Ah/00h ticks, low byte", std::string("\xB4\x00\xCD\x1A\x88\xD0", 6), 663631 & 0xFF},
        {"1Ah/00h ticks, high word", std::string("\xB4\x00\xCD\x1A\x88\xC8", 6), 663631 >> 16},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        t.write("c/Work/clock.com", c.code + "\xB4\x4C\xCD\x21");
        onterminal([&] {
            ::setenv("TZ", "UTC0", 1);
            ::tzset();
            sys::Override seam;
            faulty(seam.calls);
            script.realtime = 1797934050; // Tuesday, 22 December 2026, 10:07:30 UTC
            EXPECT_EQ(dos::spawnlp(dos::P_WAIT, "clock", "clock", nullptr), c.want);
        });
    }
}

// ---- The settings' reads ---------------------------------------------------------------------

TEST(SetupFaults, DosboxConfigurationRead) {
    fx::Tree t;
    t.mkdir("c");
    t.mkdir("d");
    t.write("dosbox.conf", "[autoexec]\nmount c " + t.at("c") + "\nmount d " + t.at("d") + "\n");
    std::string drives = "@" + t.at("dosbox.conf");
    struct Case {
        const char *what;
        Fault Script::*call;
        Fault fault;
        std::string err;
    } cases[] = {
        {"no fault", &Script::read, {}, ""},
        {"open interrupted", &Script::open, {EINTR, 1}, ""},
        {"read interrupted", &Script::read, {EINTR, 2}, ""},
        {"read: input/output",
         &Script::read,
         {EIO, 1},
         "DOSDRIVES: " + t.at("dosbox.conf") + " cannot be read"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        sys::Override seam;
        faulty(seam.calls);
        script = Script{};
        script.file = "dosbox.conf";
        script.*c.call = c.fault;
        EXPECT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c")), c.err);
        EXPECT_EQ(script.filefd, -1) << "the file left open";
        if (c.err.empty()) {
            dos::setdisk(3);
            EXPECT_EQ(dos::getdisk(), 3) << "D: read from the file's last line";
        }
    }
}

char *failingrealpath(const char *, char *) {
    errno = ENOMEM;
    return nullptr;
}

TEST(SetupFaults, DiskWhoseRealPathFailsIsNamed) {
    fx::Tree t;
    t.mkdir("c");
    sys::Override seam;
    seam.calls.realpath = failingrealpath;
    std::string drives = "C=" + t.at("c");
    EXPECT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c")),
              "DOSDRIVES: " + t.at("c") + " is not a directory");
}

// The installer started in a directory removed meanwhile: its start directory cannot be had.
TEST(SetupFaults, StartDirectoryRemoved) {
    fx::Tree t;
    t.mkdir("gone");
    std::string dir = t.at("gone");
    fx::Result r = fx::run(dir, "", {"DOSSPEAKER=none"}, [&] { ::rmdir(dir.c_str()); });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zozorozu: the start directory cannot be read\n");
}

} // namespace
