// Faults at the host calls, put in through the platform's host-call table: each gives its DOS
// error number and error line, and nothing is written half without being reported. Also
// what the speaker's outputs hand to the host.

#include "clock.h"
#include "dos.h"
#include "files/disks.h"
#include "fixture.h"
#include "seam.h"
#include "settings.h"
#include "sound/speaker.h"
#include "support/check.h"
#include "sys.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#if HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace {

// Each entry of the table is the C library's call of its name: calls of one signature
// (stat and lstat, close and isatty, unlink and rmdir, mkdir and chmod) in each other's
// places would compile.
TEST(HostCalls, EachCallIsTheOneOfItsName) {
    const sys::Calls &c = sys::libc();
    std::vector<std::pair<const char *, bool>> same = {
        {"read", c.read == &::read},
        {"write", c.write == &::write},
        {"pwrite", c.pwrite == &::pwrite},
        {"close", c.close == &::close},
        {"access", c.access == &::access},
        {"unlink", c.unlink == &::unlink},
        {"opendir", c.opendir == &::opendir},
        {"readdir", c.readdir == &::readdir},
        {"closedir", c.closedir == &::closedir},
        {"realpath", c.realpath == &::realpath},
        {"posix_spawn", c.posix_spawn == &::posix_spawn},
        {"waitpid", c.waitpid == &::waitpid},
        {"clock_gettime", c.clock_gettime == &::clock_gettime},
        {"clock_nanosleep", c.clock_nanosleep == &::clock_nanosleep},
        {"dlopen", c.dlopen == &::dlopen},
        {"dlsym", c.dlsym == &::dlsym},
        {"lseek", c.lseek == &::lseek},
        {"ftruncate", c.ftruncate == &::ftruncate},
        {"fchmod", c.fchmod == &::fchmod},
        {"chmod", c.chmod == &::chmod},
        {"futimens", c.futimens == &::futimens},
        {"mkdir", c.mkdir == &::mkdir},
        {"rmdir", c.rmdir == &::rmdir},
        {"renameat2", c.renameat2 == &::renameat2},
        {"rename", c.rename == &::rename},
        {"getxattr", c.getxattr == &::getxattr},
        {"setxattr", c.setxattr == &::setxattr},
        {"fgetxattr", c.fgetxattr == &::fgetxattr},
        {"fsetxattr", c.fsetxattr == &::fsetxattr},
        {"sigaction", c.sigaction == &::sigaction},
        {"poll", c.poll == &::poll},
        {"isatty", c.isatty == &::isatty},
        {"getcwd", c.getcwd == &::getcwd},
        {"tcgetattr", c.tcgetattr == &::tcgetattr},
        {"tcsetattr", c.tcsetattr == &::tcsetattr},
    };
    for (auto &[name, ok] : same)
        EXPECT_TRUE(ok) << name;
    // The wrapped ones by what they do: stat follows a link, lstat does not.
    fx::Tree t;
    t.write("file", "x");
    ASSERT_EQ(::symlink(t.at("file").c_str(), t.at("link").c_str()), 0);
    struct stat st {};
    ASSERT_EQ(c.stat(t.at("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "stat";
    ASSERT_EQ(c.lstat(t.at("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "lstat";
    int fd = c.open(t.at("file").c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0) << "open";
    EXPECT_EQ(c.fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 1) << "fstat";
    int avail = -1;
    EXPECT_EQ(c.ioctl(fd, FIONREAD, &avail), 0);
    EXPECT_EQ(avail, 1) << "ioctl";
    c.close(fd);
    struct statvfs fs {};
    EXPECT_EQ(c.statvfs(t.dir.c_str(), &fs), 0) << "statvfs";
    EXPECT_GT(fs.f_bsize, 0u);
}

// What the faulty calls below do; reset by each case.
struct Script {
    int writes = 0;     // writes made
    int failat = -1;    // the write that fails (0 the first), or -1
    int failerr = 0;    // with this error, or 0 for a write that takes nothing
    size_t shortby = 0; // the write before it takes this many bytes less
    int closeerr = 0;   // close fails with this error after closing
    int openerr = 0;    // the first open fails with this error
    int realpatherr = 0;
} script;

ssize_t faultywrite(int fd, const void *p, size_t n) {
    int k = script.writes++;
    if (k == script.failat) {
        if (script.failerr == 0)
            return 0;
        errno = script.failerr;
        return -1;
    }
    if (k + 1 == script.failat && script.shortby > 0 && n > script.shortby)
        n -= script.shortby;
    return sys::libc().write(fd, p, n);
}

int faultyclose(int fd) {
    int r = sys::libc().close(fd);
    if (r == 0 && script.closeerr) {
        errno = script.closeerr;
        return -1;
    }
    return r;
}

int faultyopen(const char *path, int flags, mode_t mode) {
    if (script.openerr) {
        errno = script.openerr;
        script.openerr = 0;
        return -1;
    }
    return sys::libc().open(path, flags, mode);
}

char *faultyrealpath(const char *path, char *out) {
    if (script.realpatherr) {
        errno = script.realpatherr;
        return nullptr;
    }
    return sys::libc().realpath(path, out);
}

// What fn writes to the standard error stream.
std::string stderrof(const std::function<void()> &fn) {
    fx::Tree t;
    int saved = ::dup(2);
    int fd = ::open(t.at("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::close(fd);
    fn();
    ::dup2(saved, 2);
    ::close(saved);
    return t.read("err");
}

struct Seam : testing::Test {
    fx::Tree t;
    sys::Override seam;
    void SetUp() override {
        script = Script{};
        // APP is a link within the disk, so that every path through it has its real path
        // checked.
        t.mkdir("c/Real");
        ASSERT_EQ(::symlink("Real", t.at("c/App").c_str()), 0);
        std::string drives = "C=" + t.at("c");
        ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c")), "");
        seam.calls.write = faultywrite;
        seam.calls.close = faultyclose;
        seam.calls.open = faultyopen;
        seam.calls.realpath = faultyrealpath;
    }
};

// The loader's shape: two lines each handed over by endl, then a last piece at the close.
void writeloader(dos::ofstream &f) {
    f << "(line one)" << dos::endl;
    f << "(line two)" << dos::endl;
    f << "(last)";
    f.close();
}

TEST_F(Seam, FileOutputFaults) {
    const std::string whole = "(line one)\r\n(line two)\r\n(last)";
    struct Case {
        const char *what;
        Script s;
        int err;          // errnum after the close, 0 for a stream that did not fail
        std::string file; // what the file holds afterwards
    } cases[] = {
        {"no fault", {}, 0, whole},
        {"full disk at the first write", {0, 0, ENOSPC}, dos::enospc, ""},
        {"full disk after the first line", {0, 1, ENOSPC}, dos::enospc, "(line one)\r\n"},
        {"a line taken in part, then a full disk",
         {0, 2, ENOSPC, 4},
         dos::enospc,
         "(line one)\r\n(line tw"},
        {"a write that takes nothing", {0, 1, 0}, dos::enospc, "(line one)\r\n"},
        {"file too large", {0, 2, EFBIG}, dos::efbig, "(line one)\r\n(line two)\r\n"},
        {"input/output error", {0, 1, EIO}, -1, "(line one)\r\n"},
        {"interrupted write", {0, 1, EINTR}, 0, whole},
        {"a close that fails", {0, -1, 0, 0, EIO}, -1, whole},
        {"an interrupted close", {0, -1, 0, 0, EINTR}, 0, whole},
        {"an interrupted open", {0, -1, 0, 0, 0, EINTR}, 0, whole},
        {"no file handle left", {0, -1, 0, 0, 0, EMFILE}, dos::emfile, "<none>"},
        {"a directory whose real path fails", {0, -1, 0, 0, 0, 0, ENOMEM}, dos::enoent, "<none>"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(t.at("c/App/put.lsp").c_str());
        script = c.s;
        dos::errnum = 0;
        dos::ofstream f("\\APP\\put.lsp");
        writeloader(f);
        EXPECT_EQ(f.fail(), c.err != 0);
        EXPECT_EQ(dos::errnum, c.err);
        EXPECT_EQ(t.exists("c/App/put.lsp") ? t.read("c/App/put.lsp") : "<none>", c.file);
    }
}

TEST_F(Seam, ErrorLinesOfFaults) {
    struct Case {
        int hosterr;
        const char *line;
    } cases[] = {
        {ENOSPC, "Error : \\TAVRINK1\\put-kelm.lsp: No space left on device\n"},
        {EDQUOT, "Error : \\TAVRINK1\\put-kelm.lsp: No space left on device\n"},
        {EFBIG, "Error : \\TAVRINK1\\put-kelm.lsp: File too large\n"},
        {EIO, "Error : \\TAVRINK1\\put-kelm.lsp: Unknown error\n"},
        {EROFS, "Error : \\TAVRINK1\\put-kelm.lsp: Permission denied\n"},
    };
    for (auto &c : cases) {
        script = Script{0, 0, c.hosterr};
        dos::ofstream f("\\APP\\put.lsp");
        writeloader(f);
        ASSERT_TRUE(f.fail());
        EXPECT_EQ(stderrof([] { dos::perror("Error : \\TAVRINK1\\put-kelm.lsp"); }), c.line);
    }
}

TEST_F(Seam, FailingRealpathLeavesNothingResolved) {
    script.realpatherr = EACCES;
    dos::host::Resolved r;
    EXPECT_EQ(dos::host::resolve("\\App", r), dos::enoent);
    EXPECT_EQ(dos::chdir("\\App"), -1);
    EXPECT_EQ(dos::errnum, dos::enoent);
    EXPECT_EQ(dos::host::fromhost(t.at("c/Real")), "");
    EXPECT_EQ(dos::host::resolve("\\Real", r), 0) << "a path through no link needs none";
    script.realpatherr = 0;
    EXPECT_EQ(dos::host::fromhost(t.at("c/App")), "C:\\Real");
}

// ---- The clock -------------------------------------------------------------------------------

TEST(Clock, DelayWaitsItsWholeTimeThroughInterruptions) {
    fx::VirtualClock clock;
    for (int interrupts : {0, 1, 5}) {
        int64_t start = clock.now;
        clock.interrupts = interrupts;
        clock.sleeps = 0;
        dos::delay(200);
        EXPECT_EQ(clock.now - start, 200000000) << interrupts;
        EXPECT_EQ(clock.sleeps, interrupts + 1) << interrupts;
    }
}

TEST(Clock, AClockThatCannotBeReadStandsStill) {
    fx::VirtualClock clock;
    int64_t read = dos::host::monotonic();
    EXPECT_EQ(read, clock.now);
    clock.now += 5000000;
    clock.failgettime = 1;
    EXPECT_EQ(dos::host::monotonic(), read) << "the last reading, not garbage or zero";
    EXPECT_EQ(dos::host::monotonic(), read + 5000000);
    // A wait begun while the clock fails still ends, measured from the last reading.
    clock.failgettime = 1;
    int64_t before = clock.now;
    dos::delay(100);
    EXPECT_EQ(clock.now, before + 100000000);
}

// ---- The speaker's outputs ---------------------------------------------------------------------

const char pcspkr[] = "/dev/input/by-path/platform-pcspkr-event-spkr";

struct Pcspkr {
    static inline std::string eventfile; // stands for the device: a real file
    static inline bool deviceopens = true;
    static inline std::vector<unsigned long> sounds; // KIOCSOUND values
    static inline int consolefd = -1;

    static int access(const char *path, int mode) {
        return std::strcmp(path, pcspkr) == 0 ? 0 : sys::libc().access(path, mode);
    }
    static int open(const char *path, int flags, mode_t mode) {
        if (std::strcmp(path, pcspkr) == 0) {
            if (!deviceopens) {
                errno = EACCES;
                return -1;
            }
            return sys::libc().open(eventfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (std::strcmp(path, "/dev/tty") == 0)
            return consolefd = sys::libc().open("/dev/null", O_WRONLY, 0);
        return sys::libc().open(path, flags, mode);
    }
    static int ioctl(int fd, unsigned long request, void *arg) {
        if (fd == consolefd && request == KIOCSOUND) {
            sounds.push_back(reinterpret_cast<unsigned long>(arg));
            return 0;
        }
        return sys::libc().ioctl(fd, request, arg);
    }
};

TEST(Outputs, PcSpeakerDeviceTakesHertz) {
    fx::Tree t;
    // In a child: the speaker opens its output once a process.
    fx::inchild([&] {
        sys::Override seam;
        Pcspkr::eventfile = t.at("events");
        seam.calls.access = Pcspkr::access;
        seam.calls.open = Pcspkr::open;
        ASSERT_EQ(dos::host::configure(nullptr, "pcspkr", nullptr, t.dir), "");
        dos::sound(600);
        dos::sound(1000);
        dos::nosound();
        std::string bytes = t.read("events");
        ASSERT_EQ(bytes.size(), 3 * sizeof(input_event));
        const int want[] = {600, 1000, 0};
        for (int i = 0; i < 3; i++) {
            input_event e;
            std::memcpy(&e, bytes.data() + i * sizeof e, sizeof e);
            EXPECT_EQ(e.type, EV_SND);
            EXPECT_EQ(e.code, SND_TONE);
            EXPECT_EQ(e.value, want[i]);
        }
    });
}

// A recording on the virtual clock, in a child process; with faulty writes each write of the
// file is first interrupted, then taken in part.
std::string recorded(bool faulty) {
    static int calls;
    struct Faulty {
        static ssize_t pwrite(int fd, const void *p, size_t n, off_t at) {
            if (calls++ % 2 == 0) {
                errno = EINTR;
                return -1;
            }
            return sys::libc().pwrite(fd, p, n > 1 ? n / 2 : n, at);
        }
    };
    fx::Tree t;
    // In a child: the speaker opens its output once a process.
    fx::inchild([&] {
        fx::VirtualClock clock;
        if (faulty)
            clock.seam.calls.pwrite = Faulty::pwrite;
        ASSERT_EQ(dos::host::configure(nullptr, ("wav:" + t.at("s.wav")).c_str(), nullptr, t.dir),
                  "");
        dos::host::startspeaker();
        dos::delay(10);
        dos::sound(1000);
        dos::delay(100);
        dos::sound(600);
        dos::delay(50);
        dos::nosound();
        dos::delay(20);
        std::exit(0);
    });
    return t.read("s.wav");
}

TEST(Outputs, RecordingGoesOnThroughInterruptedAndShortWrites) {
    std::string clean = recorded(false);
    ASSERT_EQ(clean.size(), 44u + 2 * 48000 * 180 / 1000) << "180 ms of samples";
    EXPECT_EQ(recorded(true), clean);
}

// However the process ends, a tone is stopped: it would sound on after it.
TEST(Outputs, PcSpeakerFallsSilentHoweverTheProcessEnds) {
    for (int sig : {0, SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(testing::Message() << "signal " << sig);
        fx::Tree t;
        pid_t pid = ::fork();
        if (pid == 0) {
            sys::Override seam;
            Pcspkr::eventfile = t.at("events");
            seam.calls.access = Pcspkr::access;
            seam.calls.open = Pcspkr::open;
            if (dos::host::configure(nullptr, "pcspkr", nullptr, t.dir) != "")
                ::_exit(3);
            dos::sound(800);
            if (sig)
                ::raise(sig);
            std::exit(0);
        }
        int ws = 0;
        ::waitpid(pid, &ws, 0);
        EXPECT_EQ(sig ? WIFSIGNALED(ws) && WTERMSIG(ws) == sig
                      : WIFEXITED(ws) && WEXITSTATUS(ws) == 0,
                  true);
        std::string bytes = t.read("events");
        ASSERT_EQ(bytes.size(), 2 * sizeof(input_event));
        input_event e[2];
        std::memcpy(e, bytes.data(), sizeof e);
        EXPECT_EQ(e[0].value, 800);
        EXPECT_EQ(e[1].value, 0);
    }
}

TEST(Outputs, ConsoleToneTakesTheTimersDivisor) {
    fx::Tree t;
    // In a child: the speaker opens its output once a process.
    fx::inchild([&] {
        sys::Override seam;
        Pcspkr::deviceopens = false;
        seam.calls.access = Pcspkr::access;
        seam.calls.open = Pcspkr::open;
        seam.calls.ioctl = Pcspkr::ioctl;
        ASSERT_EQ(dos::host::configure(nullptr, "pcspkr", nullptr, t.dir), "");
        dos::sound(600);
        dos::sound(1000);
        dos::nosound();
        // The probe at opening, then 1193181 / hz, whole part; 0 is silence.
        EXPECT_EQ(Pcspkr::sounds, (std::vector<unsigned long>{0, 1988, 1193, 0}));
    });
}

#if HAVE_ALSA
// ALSA's own calls, seen on their way: the one that sets the stream up is recorded.
struct Alsa {
    static inline void *lib;
    static inline std::atomic<int> calls{0};
    static inline unsigned rate, channels, latency;
    static inline int format, access, resample;

    static void *dlsym(void *handle, const char *name) {
        if (std::strcmp(name, "snd_pcm_set_params") == 0) {
            lib = handle;
            return reinterpret_cast<void *>(setparams);
        }
        return sys::libc().dlsym(handle, name);
    }
    static int setparams(snd_pcm_t *pcm, snd_pcm_format_t f, snd_pcm_access_t a, unsigned ch,
                         unsigned r, int resample_, unsigned lat) {
        format = f;
        access = a;
        channels = ch;
        rate = r;
        resample = resample_;
        latency = lat;
        calls++;
        auto real = reinterpret_cast<decltype(&snd_pcm_set_params)>(
            sys::libc().dlsym(lib, "snd_pcm_set_params"));
        return real(pcm, f, a, ch, r, resample_, lat);
    }
};

TEST(Outputs, AlsaStreamAsksFor20Milliseconds) {
    fx::Tree t;
    // In a child: the speaker opens its output once a process.
    fx::inchild([&] {
        sys::Override seam;
        seam.calls.dlsym = Alsa::dlsym;
        ASSERT_EQ(dos::host::configure(nullptr, "alsa:null", nullptr, t.dir), "");
        dos::sound(600);
        // The stream is opened by a thread of its own; wait for it, up to 10 s.
        for (int i = 0; i < 1000 && Alsa::calls == 0; i++)
            ::usleep(10000);
        ASSERT_EQ(Alsa::calls, 1);
        EXPECT_EQ(Alsa::latency, 20000u) << "microseconds";
        EXPECT_EQ(Alsa::rate, 48000u);
        EXPECT_EQ(Alsa::channels, 1u);
        EXPECT_EQ(Alsa::format, SND_PCM_FORMAT_S16_LE);
        EXPECT_EQ(Alsa::access, SND_PCM_ACCESS_RW_INTERLEAVED);
    });
}
#endif

} // namespace
