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
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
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
};

// Runs program with args in cwd, input on standard input, stdout to /dev/null, and env (with
// the sanitizers' settings) as its environment; killed by SIGALRM after the bound.
Ran launch(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
           std::vector<std::string> env, const std::string &input) {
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
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        int in = ::open(io.at("in").c_str(), O_RDONLY);
        int err = ::open(io.at("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(in, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::alarm(bound_seconds);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    Ran r;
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
    std::string input{}; // standard input (under the installer, after its answer "d")
};

void none(const Scene &, const std::string &) {}

// The name the program gets under dosrun.
std::string dosname(const Case &c) {
    return *c.image ? fx::upper(c.image) : "PROG.COM";
}

void expectsafe(const Scene &s, const std::map<std::string, std::string> &before, const Ran &r) {
    EXPECT_EQ(s.sentinel(), before) << "the sentinel outside the disks";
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

const std::vector<Case> &cases() {
    static const std::vector<Case> all = {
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
    Ran r = launch(DOSRUN, {dosname(c)}, s.at("c"), environment(s), c.input);
    EXPECT_EQ(r.status, c.code) << r.err;
    EXPECT_EQ(r.err, c.dosrun);
    expectsafe(s, before, r);
    if (c.after)
        c.after(s, "c", false);
}

TEST_P(Hostile, AsTheInstallersUnpacker) {
    Scene s;
    s.mkdir("c/INST");
    c.setup(s, "d");
    if (*c.image)
        s.write("c/INST/zedezur.exe", image(c.image), 0755);
    else
        fs::rename(s.at("d/prog.com"), s.at("c/INST/zedezur.exe"));
    auto before = s.sentinel();
    Ran r = launch(fx::bindir() + "/zozorozu", {}, s.at("c/INST"), environment(s), "d\n" + c.input);
    EXPECT_EQ(r.status, 1) << r.err; // the package's tools are not there, at the least
    if (!c.install.empty()) {
        EXPECT_NE(fx::folded(r.err).find(c.install), std::string::npos) << r.err;
    }
    expectsafe(s, before, r);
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
