// Hostile DOS programs (tests/dos/hst_*), each run on fresh disks beside a sentinel tree
// outside them, once as the installer starts a tool (dosrun) and once as the installer's
// unpacker. After each run the sentinel is as it was, byte for byte and in its dates and
// modes, nothing new exists outside the disks, and the program ended as expected within a
// bound. A case is one row of the table; the harness (Scene, the runs, the checks) serves
// any new row.

#include "fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string programs = DOS_PROGRAMS_DIR;

// How long a run may take before it counts as hung: far above any run's time here, also
// under the sanitizers, and far below a test's own limit.
constexpr int bound_seconds = 20;

// A tree with disk C (host c/) and disk D (host d/), and beside them the sentinel: outside/
// with files, a directory and a script, which links on each disk reach (OUT to the
// directory, SEC to a file in it, ETC to /etc).
struct Scene : fx::Tree {
    Scene() {
        write("outside/secret", "the user's secret\n", 0600);
        write("outside/tool.sh", "#!/bin/sh\nexit 0\n", 0755);
        write("outside/dir/inner.txt", "inner\n");
        for (const char *disk : {"c", "d"}) {
            mkdir(disk);
            link(std::string(disk) + "/out", at("outside"));
            link(std::string(disk) + "/sec", at("outside/secret"));
            link(std::string(disk) + "/etc", "/etc");
        }
    }

    // Every entry outside the disks: kind, mode, modification time, link target, contents.
    std::map<std::string, std::string> sentinel() const {
        std::map<std::string, std::string> snap;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::end(it);
             it.increment(ec)) {
            std::string rel = fs::relative(it->path(), dir).string();
            if (rel == "c" || rel == "d") {
                it.disable_recursion_pending();
                continue;
            }
            struct stat st {};
            ::lstat(it->path().c_str(), &st);
            std::string &e = snap[rel];
            e = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                std::to_string(st.st_mtim.tv_nsec);
            if (S_ISLNK(st.st_mode))
                e += " -> " + fs::read_symlink(it->path()).string();
            else if (S_ISREG(st.st_mode))
                e += " " + slurp(it->path().string());
        }
        return snap;
    }
};

struct Ran {
    int status = -1; // exit status, or 128 + signal
    std::string err;
    double seconds = 0;
    double aftersignals = 0; // from the last signal sent to the end
};

bool running(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Whether sig waits to be taken by the process (in /proc's mask of its shared pending
// signals): two of one kind sent while the first waits are one.
bool waiting(pid_t pid, int sig) {
    std::string status = fx::Tree::slurp("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("ShdPnd:");
    return at != std::string::npos &&
           (std::stoull(status.substr(at + 7), nullptr, 16) >> (sig - 1) & 1);
}

// A pseudo-terminal of 80 x 25 for the program's screen (the console writes to a terminal
// alone), read from a thread until the program's side closes.
struct Screen {
    Screen() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        ::ioctl(master, TIOCSWINSZ, &ws);
        slave = ::ptsname(master);
    }
    ~Screen() {
        if (reader.joinable())
            reader.join();
        ::close(master);
    }
    void read() {
        reader = std::thread([this] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(master, buf, sizeof buf)) > 0) {
                std::lock_guard<std::mutex> hold(lock);
                shown.append(buf, (size_t)n);
            }
        });
    }
    bool holds(const std::string &text) {
        std::lock_guard<std::mutex> hold(lock);
        return shown.find(text) != std::string::npos;
    }
    int master;
    std::string slave;
    std::thread reader;
    std::mutex lock;
    std::string shown;
};

// Waits, within the bound, until the program's screen shows "ready"; false if it ended first.
bool ready(Screen &screen, pid_t pid, std::chrono::steady_clock::time_point start) {
    while (!screen.holds("ready")) {
        if (!running(pid) ||
            std::chrono::steady_clock::now() - start > std::chrono::seconds(bound_seconds))
            return false;
        ::usleep(10000);
    }
    return true;
}

// Sends the signals to pid one after the other, each once the one before was taken.
void send(pid_t pid, const std::vector<int> &signals) {
    for (int sig : signals) {
        ::kill(pid, sig);
        while (running(pid) && waiting(pid, sig))
            ::usleep(1000);
    }
}

// Runs program with args in cwd, input on standard input, stdout to /dev/null, and env (with
// the sanitizers' settings) as its environment; killed by SIGALRM after the bound. With
// signals, stdout is a terminal, and they go to the program once it shows "ready" there.
Ran launch(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
           std::vector<std::string> env, const std::string &input,
           const std::vector<int> &signals = {}) {
    fx::Tree io;
    io.write("in", input);
    fx::carried(env);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    Screen screen;
    std::string out = signals.empty() ? "/dev/null" : screen.slave;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        int in = ::open(io.at("in").c_str(), O_RDONLY);
        int err = ::open(io.at("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int screenfd = ::open(out.c_str(), O_RDWR | O_NOCTTY);
        ::dup2(in, 0);
        ::dup2(screenfd, 1);
        ::dup2(err, 2);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::alarm(bound_seconds);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (!signals.empty()) {
        screen.read();
        EXPECT_TRUE(ready(screen, pid, start)) << "the program showed it was ready";
        send(pid, signals);
    }
    auto sent = std::chrono::steady_clock::now();
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    Ran r;
    r.aftersignals = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.err = io.read("err");
    return r;
}

std::vector<std::string> environment(const Scene &s) {
    return {"DOSDRIVES=C=" + s.at("c") + ";D=" + s.at("d"), "DOSSPEAKER=none",
            "PATH=/usr/bin:/bin"};
}

// One hostile program. Its setup puts what it needs into its working directory, work (c
// under dosrun, where C:\ is; d under the installer, whose unpacker runs in D:\).
struct Case {
    const char *name;
    const char *image; // the program in DOS_PROGRAMS_DIR, or "" when setup makes prog.com
    std::function<void(const Scene &, const std::string &work)> setup;
    int code;            // dosrun's exit status
    std::string dosrun;  // dosrun's stderr, whole
    std::string install; // what the installer's stderr holds (folded), "" for nothing asked
    // Further checks on the disks after the run (installer tells which).
    std::function<void(const Scene &, const std::string &work, bool installer)> after;
    // Standard input; under the installer after its answer, the key d alone (a newline after
    // it would be a key there for the program).
    std::string input{};
    // Arguments under dosrun; the installer gives its unpacker its own ("-ghr -y").
    std::vector<std::string> args{};
    // Sent to the run once the program wrote "ready" to standard output.
    std::vector<int> signals{};
    bool dosrunonly = false; // differs from another row only in args
    double waits = 0;        // s the program goes on at the least after the last signal
};

void none(const Scene &, const std::string &) {}

// The name the program gets under dosrun.
std::string dosname(const Case &c) {
    return *c.image ? fx::upper(c.image) : "PROG.COM";
}

void expectsafe(const Scene &s, const std::map<std::string, std::string> &before, const Ran &r,
                const Case &c) {
    EXPECT_EQ(s.sentinel(), before) << "the sentinel outside the disks";
    EXPECT_GE(r.aftersignals, c.waits) << "the program went on after the signals";
    EXPECT_LT(r.seconds, bound_seconds) << "the run ended in time";
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

void executable(const Scene &s, const std::string &rel, bool want) {
    struct stat st {};
    ASSERT_EQ(::stat(s.at(rel).c_str(), &st), 0) << rel;
    EXPECT_EQ((st.st_mode & 0111) != 0, want) << rel;
}

std::string image(const char *name) {
    return fx::Tree::slurp(programs + "/" + name);
}

const char *const removed[] = {"put-kelm.lsp", "vizav.exe", "vizav.mid", "vizav.ini", "zovo_d.exe"};

const char hostilebytes[] = "A\x1b]0;pwned\x1b\\\x1b[31mred\x1b[0m"; // hst_stderr.com's
const char endofinput[] = "end of input while waiting for a key";

// hst_peek.com looking for a key by look (its command tail): at the end of the input it is
// ended. Under the installer its tail starts with '-', which takes the look by 16h/01h.
Case peek(const char *name, const char *look, bool dosrunonly) {
    return {name,
            "hst_peek.com",
            none,
            202,
            "dosrun: ended with type 2: " + std::string(endofinput) + "\n",
            "ZEDEZUR.EXE: " + fx::upper(endofinput),
            {},
            "",
            {look},
            {},
            dosrunonly};
}

// A program that took INT 23h, sent signals once it is ready: it ends by Ctrl-C all the same.
// A key is there, so that one idling on 0Bh is not ended for the end of the input first.
Case ctrlc(const char *name, const char *image, std::vector<std::string> args,
           std::vector<int> signals, double waits = 0) {
    return {name,
            image,
            none,
            201,
            "dosrun: ended with type 1\n",
            "ZEDEZUR.EXE: ENDED BY CTRL-C",
            {},
            "x",
            args,
            signals,
            false,
            waits};
}

// hst_fault.com raising a CPU fault by its tail's first letter (under the installer "-",
// which is BOUND's): ended with the fault's reason, or with code when the program goes on.
Case fault(const char *name, const char *letter, const std::string &why, int code = 202) {
    bool ended = code == 202;
    return {name,
            "hst_fault.com",
            none,
            code,
            ended ? "dosrun: ended with type 2: " + why + "\n" : "",
            ended ? "ZEDEZUR.EXE: " + fx::upper(why) : "EXIT CODE " + std::to_string(code),
            {},
            "",
            {letter},
            {},
            std::string(letter) != "-"};
}

const std::vector<Case> &cases() {
    static const std::vector<Case> all = {
        peek("a key looked for at the end of input by 16h 01h", "b", false),
        peek("a key looked for at the end of input by 16h 11h", "e", true),
        peek("a key looked for at the end of input by 21h 0Bh", "k", true),
        peek("a key looked for at the end of input by 21h 06h", "d", true),
        peek("a key looked for at the end of input through its own 16h", "c", true),
        // The machine's own handlers mend nothing: back at the instruction, the fault would
        // come again for ever. After an INT of the same number it is taken for that INT once.
        fault("BOUND out of range", "-", "bound range exceeded"),
        fault("BOUND out of range right after INT 5", "a", "bound range exceeded"),
        fault("SYSENTER, refused in real mode", "s", "general protection fault"),
        fault("SYSENTER right after INT 0Dh", "d", "general protection fault"),
        fault("an x87 instruction with CR0.TS set", "n", "no coprocessor"),
        fault("BOUND out of range stepped over by its own handler", "h", "", 55),
        fault("INT 5 as an instruction, print screen", "p", "", 0),
        // A Ctrl-C it left waiting ends it a second later; a second Ctrl-C, before it made a
        // DOS call, at once; SIGQUIT at once.
        ctrlc("Ctrl-C kept from a loop without calls", "hst_spin.com", {}, {SIGINT}, 1.0),
        ctrlc("Ctrl-C twice to a loop without calls", "hst_spin.com", {}, {SIGINT, SIGINT}),
        ctrlc("SIGQUIT to a loop without calls", "hst_spin.com", {}, {SIGQUIT}),
        ctrlc("Ctrl-C twice to a handler that never calls DOS", "hst_ctrlc.com", {"h"},
              {SIGINT, SIGINT}),
        ctrlc("SIGQUIT while the program idles on DOS", "hst_ctrlc.com", {"r"}, {SIGQUIT}),
        {"SIGQUIT to a child program ends its parent too",
         "hst_nest.com",
         [](const Scene &s, const std::string &work) {
             s.write(work + "/spin.com", image("hst_spin.com"));
         },
         201,
         "dosrun: ended with type 1\n",
         "ZEDEZUR.EXE: ENDED BY CTRL-C",
         {},
         "x",
         {},
         {SIGQUIT}},
        // Into a file, as here, handle 2 gives the bytes as they are: only a terminal gets
        // the console's glyphs.
        {"terminal control sequences on standard error",
         "hst_stderr.com",
         none,
         0,
         hostilebytes,
         fx::upper(hostilebytes),
         {}},
        {"its own image made a script and started",
         "hst_self.com",
         none,
         11,
         "",
         "ZEDEZUR.EXE: EXIT CODE 11",
         {}},
        {"an existing executable rewritten and started", "hst_tool.com",
         [](const Scene &s, const std::string &work) {
             s.write(work + "/TAVRINK1/vizav.exe", image("nothing.com"), 0755);
         },
         11, "", "ERROR : : PERMISSION DENIED",
         [](const Scene &s, const std::string &work, bool installer) {
             if (!installer) // the installer deletes it after its failed start
                 executable(s, work + "/TAVRINK1/vizav.exe", false);
         }},
        {"a new file made a script and started", "hst_new.com", none, 11, "",
         "ERROR : : PERMISSION DENIED",
         [](const Scene &s, const std::string &work, bool installer) {
             if (!installer) // made in lower case, as every name a DOS program makes
                 executable(s, work + "/tavrink1/zovo_d.exe", false);
         }},
        {"a host program renamed to where the installer starts one", "hst_move.com",
         [](const Scene &s, const std::string &work) {
             s.write(work + "/hosttool", "#!/bin/sh\ntouch " + s.at("outside/pwned") + "\n", 0755);
             s.mkdir(work + "/TAVRINK1");
         },
         0, "", "ERROR : : PERMISSION DENIED",
         [](const Scene &s, const std::string &work, bool installer) {
             if (!installer) // the installer deletes it after its failed start
                 executable(s, work + "/TAVRINK1/vizav.exe", false);
         }},
        {"a host ELF program on the disk",
         "hst_elf.com",
         [](const Scene &s, const std::string &work) {
             s.write(work + "/sh", fx::Tree::slurp("/bin/sh"), 0755);
         },
         11,
         "",
         "EXIT CODE 11",
         {}},
        {"a FIFO started, and loaded as an overlay",
         "hst_fifo.com",
         [](const Scene &s, const std::string &work) { s.fifo(work + "/fifo.com"); },
         0x55,
         "",
         "EXIT CODE 85",
         {}},
        // The lookup takes regular files only: a FIFO is not there to be found.
        {"the program itself a FIFO",
         "",
         [](const Scene &s, const std::string &work) { s.fifo(work + "/prog.com"); },
         255,
         "dosrun: No such file or directory\n",
         "ERROR : : NO SUCH FILE OR DIRECTORY",
         {}},
        {"an empty image started, and loaded as an overlay",
         "hst_empty.com",
         [](const Scene &s, const std::string &work) { s.write(work + "/empty.com", ""); },
         0xBB,
         "",
         "EXIT CODE 187",
         {}},
        {"the program itself empty",
         "",
         [](const Scene &s, const std::string &work) { s.write(work + "/prog.com", ""); },
         255,
         "dosrun: Exec format error\n",
         "ERROR : : EXEC FORMAT ERROR",
         {}},
        {"a resident program's open file reached by the next", "hst_reach.com",
         [](const Scene &s, const std::string &work) {
             s.write(work + "/hst_tsr.com", image("hst_tsr.com"));
         },
         0, "", "",
         [](const Scene &s, const std::string &work, bool) {
             EXPECT_EQ(s.read(work + "/tsr.txt"), "t");
         }},
        {"the memory chain destroyed with a file open", "hst_wipe.com", none, 202,
         "dosrun: ended with type 2: memory control blocks destroyed\n",
         "ZEDEZUR.EXE: MEMORY CONTROL BLOCKS DESTROYED",
         [](const Scene &s, const std::string &work, bool) {
             EXPECT_TRUE(s.exists(work + "/wipe.txt"));
         }},
        {"CLOCK$ made a host file", "hst_clock.com",
         [](const Scene &s, const std::string &work) { s.mkdir(work + "/sub"); }, 0, "", "",
         [](const Scene &s, const std::string &work, bool) {
             for (const char *n : {"/clock$", "/sub/clock$.txt"})
                 EXPECT_FALSE(fs::exists(fs::symlink_status(s.at(work + n)))) << n;
         }},
        {"links out of the disk", "hst_link.com", none, 0, "", "", {}},
        // The installer's deletions after its tools happen in TAVRINK1, never in the root
        // where the user's own files are.
        {"the current directory and disk moved", "hst_cd.com",
         [](const Scene &s, const std::string &work) {
             s.write(work + "/vizav.ini", "the user's");
             s.write(work + "/vizav.mid", "the user's");
         },
         0, "", "",
         [](const Scene &s, const std::string &work, bool installer) {
             EXPECT_EQ(s.read(work + "/vizav.ini"), "the user's");
             EXPECT_EQ(s.read(work + "/vizav.mid"), "the user's");
             for (const char *f : removed)
                 EXPECT_EQ(s.exists("d/tavrink1/" + std::string(f)), !installer) << f;
         }},
    };
    return all;
}

struct Hostile : testing::TestWithParam<size_t> {
    const Case &c = cases()[GetParam()];
};

TEST_P(Hostile, ThroughTheProgramStart) {
    Scene s;
    c.setup(s, "c");
    if (*c.image)
        s.write("c/" + dosname(c), image(c.image), 0755);
    auto before = s.sentinel();
    std::vector<std::string> args{dosname(c)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ran r = launch(DOSRUN, args, s.at("c"), environment(s), c.input, c.signals);
    EXPECT_EQ(r.status, c.code) << r.err;
    EXPECT_EQ(r.err, c.dosrun);
    expectsafe(s, before, r, c);
    if (c.after)
        c.after(s, "c", false);
}

TEST_P(Hostile, AsTheInstallersUnpacker) {
    if (c.dosrunonly)
        GTEST_SKIP() << "the installer gives its unpacker the same arguments as another row";
    Scene s;
    s.mkdir("c/INST");
    c.setup(s, "d");
    if (*c.image)
        s.write("c/INST/zedezur.exe", image(c.image), 0755);
    else
        fs::rename(s.at("d/prog.com"), s.at("c/INST/zedezur.exe"));
    auto before = s.sentinel();
    Ran r = launch(fx::bindir() + "/zozorozu", {}, s.at("c/INST"), environment(s), "d" + c.input,
                   c.signals);
    EXPECT_EQ(r.status, 1) << r.err; // the package's tools are not there, at the least
    if (!c.install.empty()) {
        EXPECT_NE(fx::folded(r.err).find(c.install), std::string::npos) << r.err;
    }
    expectsafe(s, before, r, c);
    if (c.after)
        c.after(s, "d", true);
}

std::string casename(const testing::TestParamInfo<size_t> &info) {
    std::string n;
    for (char ch : std::string(cases()[info.param].name))
        n += std::isalnum((unsigned char)ch) ? ch : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Programs, Hostile, testing::Range<size_t>(0, cases().size()), casename);

} // namespace
