// Faults end to end: each gives its error lines and exit status, the run goes on, and
// nothing outside TAVRINK1 is changed or deleted.

#include "fixture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The last two lines expected from each fault that leaves no TAVRINK1 directory behind, whatever
// line came before them.
const char *const notmade = "Error : \\TAVRINK1\\put-kelm.lsp: No such file or directory\n"
                            "Error : TAVRINK1: No such file or directory\n";

// One row of the table. setup may change the tree and add to the environment, and it runs in the
// test process; inchild is handed on to fx::run for what must not happen there.
struct Fault {
    const char *what;
    std::function<void(fx::Install &, std::vector<std::string> &env)> setup;
    std::string err;
    int logged; // how many stand-ins ran
    std::function<void()> inchild = {};
};

// Puts the application directory with recording tools on D beforehand and makes the
// unpacker a stand-in that does nothing more, so that faults after it can be staged.
void premade(fx::Install &t) {
    t.standin("d/TAVRINK1/vizav.exe", "vizav", "/bin/cp put-kelm.lsp put-kelm.bi4\n");
    t.standin("d/TAVRINK1/zovo_d.exe", "zovo_d");
    for (const char *f : {"vizav.mid", "vizav.ini", "kelm0.bi4"})
        t.write(std::string("d/TAVRINK1/") + f, f);
    t.standin("c/INST/zedezur.exe", "zedezur");
}

// A PATH of n entries of which the last is the useful one: paths(3) gives \1;\2;C:\TOOLS.
std::string paths(int n) {
    std::string p;
    for (int i = 1; i < n; i++)
        p += "\\" + std::to_string(i) + ";";
    return p + "C:\\TOOLS";
}

const Fault faults[] = {
    {"unpacker missing",
     [](fx::Install &t, auto &) { ::unlink(t.at("c/INST/zedezur.exe").c_str()); },
     std::string("Error : : No such file or directory\n") + notmade, 0},
    {"unpacker not executable",
     [](fx::Install &t, auto &) { t.write("c/INST/zedezur.exe", "#!/bin/sh\n", 0644); },
     std::string("Error : : Permission denied\n") + notmade, 0},
    {"unpacker in a format the host cannot run",
     [](fx::Install &t, auto &) {
         // The length 10 is given because the bytes hold zeros: taken as a C string the text would
         // end after three.
         t.write("c/INST/zedezur.exe", std::string("MZ\x90\0\x03\0\0\0\x04\0", 10), 0755);
     },
     std::string("Error : : Exec format error\n") + notmade, 0},
    {"unpacker ends with status 3", [](fx::Install &t, auto &) { t.write("status/zedezur", "3"); },
     "Error : " + std::string("C:\\INST\\zedezur.exe") + ": exit code 3\n", 3},
    {"unpacker killed by a signal",
     [](fx::Install &t, auto &) { t.standin("c/INST/zedezur.exe", "zedezur", "kill -KILL $$\n"); },
     std::string("Error : C:\\INST\\zedezur.exe: ended abnormally\n") + notmade, 1},
    {"unpacker ended by Ctrl-C, which spares the installer",
     [](fx::Install &t, auto &) {
         t.standin("c/INST/zedezur.exe", "zedezur", "kill -INT $PPID; kill -INT $$\n");
     },
     std::string("Error : C:\\INST\\zedezur.exe: ended by Ctrl-C\n") + notmade, 1},
    {"TAVRINK1 not made",
     [](fx::Install &t, auto &) { t.standin("c/INST/zedezur.exe", "zedezur"); }, notmade, 1},
    {"read-only loader already there",
     [](fx::Install &t, auto &) {
         premade(t);
         t.write("d/TAVRINK1/put-kelm.lsp", "old", 0444);
     },
     "Error : \\TAVRINK1\\put-kelm.lsp: Permission denied\n", 3},
    {"file size limit reached while the loader is written",
     [](fx::Install &t, auto &) { premade(t); },
     "Error : \\TAVRINK1\\put-kelm.lsp: File too large\n", 3,
     [] {
         // Lowers the soft limit to 100 bytes. Going past it raises SIGXFSZ as well as EFBIG, so
         // the expected error line also shows that the signal did not end the installer.
         struct rlimit lim = {100, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &lim);
     }},
    {"environment of 8192 bytes",
     [](fx::Install &, auto &env) { env.push_back("PAD=" + std::string(8192, 'p')); },
     std::string("Error : : Not enough memory\n") + notmade, 0},
    {"PATH of a thousand entries",
     [](fx::Install &t, auto &env) {
         ::unlink(t.at("pkg/zovo_d.exe").c_str());
         // With the packaged copy unlinked above, the tool is to be found through the thousandth
         // entry of PATH.
         t.standin("c/TOOLS/zovo_d.exe", "zovo_d");
         env.push_back("PATH=" + paths(1000));
     },
     "", 3},
};

TEST(Faults, ReportedKeptAndContained) {
    for (auto &f : faults) {
        fx::Install t;
        std::vector<std::string> env = {"DOSDRIVES=" + t.drives(), "DOSSPEAKER=none"};
        f.setup(t, env);
        // Taken after setup, so that what setup changed counts as the state before. The two paths
        // left out are those a run may change.
        auto before = t.snapshot({"d/TAVRINK1", "log.txt"});
        fx::Result r = fx::run(t.at("c/INST"), "d\n", env, f.inchild);
        EXPECT_EQ(r.err, f.err) << f.what;
        EXPECT_EQ(r.status, f.err.empty() ? 0 : 1) << f.what;
        EXPECT_EQ((int)t.log().size(), f.logged) << f.what;
        EXPECT_EQ(t.snapshot({"d/TAVRINK1", "log.txt"}), before) << f.what;
    }
}

TEST(Faults, CleanUpLeavesTheInstalledFiles) {
    fx::Install t;
    premade(t);
    t.write("d/TAVRINK1/vizav.mid", "read-only", 0444);
    fx::Result r = fx::run(t.at("c/INST"), "d\n", {"DOSDRIVES=" + t.drives(), "DOSSPEAKER=none"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(t.list("d/TAVRINK1"),
              (std::vector<std::string>{"kelm0.bi4", "put-kelm.bi4", "vizav.mid"}));
}

} // namespace
