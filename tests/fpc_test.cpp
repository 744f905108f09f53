// Programs of a third-party DOS runtime: Free Pascal's msdos target (tests/fpc/*.pas, built by
// scripts/fpc-msdos's cross compiler when the tests first run), whose System, Dos and Crt units
// start as period runtimes do (they probe INT 21h/71A0h, size memory, calibrate a delay on the
// BIOS tick). Each case runs on the platform's DOS machine through dosrun in a pseudo-terminal
// on a disk of its own and is held to what DOS 5 on a PC/AT does: exit code, the text shown
// and the files left. Where DOSBox runs the program, it is held to the same answer too, so
// that the expectations stay those of a DOS; where it cannot or is wrong, the case says why.

#include "dosbox.h"
#include "fixture.h"
#include "term.h"
#include "tonescan.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string progs = FPC_PROGRAMS_DIR;

std::string lower(std::string s) {
    for (auto &c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
}

std::string upper(std::string s) {
    for (auto &c : s)
        c = (char)std::toupper((unsigned char)c);
    return s;
}

// A file or (name ending in /) a directory put on the disk before the run.
struct File {
    std::string name;
    std::string text = "";
};

struct Case {
    const char *name;
    const char *program; // the image in FPC_PROGRAMS_DIR, put on C:\ as NAME.EXE
    std::vector<std::string> args;
    std::vector<File> disk;
    std::vector<const char *> more; // other images on C:\, for exec
    int code;                       // what DOS gives
    std::string screen;             // the first rows shown, or all of them (rows 0)
    // The files left by lower-case path: "<dir>" for a directory, "<program>" for a program
    // image left as it was put there.
    std::map<std::string, std::string> files;
    int rows = 0;
    // Where DOSBox is not held to the same answer: why, and the rows of its output that it is
    // held to all the same with its exit code and files (0: it is not run).
    const char *dosbox = "";
    int boxrows = 0;
    // What the screen must show beyond its text.
    std::function<void(const term::Screen &)> look = {};
};

// The screen's rows joined by LF, trailing blanks and empty rows at the end dropped.
std::string rowsof(const term::Screen &s) {
    std::string text;
    for (int r = 1; r <= s.rows; r++)
        text += s.text(r) + "\n";
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0)
        text.pop_back();
    return text == "\n" ? "" : text;
}

// The first rows of a text (all of it with 0).
std::string first(const std::string &text, int rows) {
    size_t at = 0;
    for (int i = 0; i < rows && at < text.size(); i++) {
        size_t lf = text.find('\n', at);
        at = lf == std::string::npos ? text.size() : lf + 1;
    }
    return rows ? text.substr(0, at) : text;
}

bool built(const char *program) {
    return fs::exists(progs + "/" + program);
}

void fill(const fx::Tree &disk, const Case &c) {
    std::vector<const char *> images = c.more;
    images.push_back(c.program);
    for (auto img : images)
        fs::copy_file(progs + "/" + img, disk.at(upper(img)));
    for (auto &f : c.disk) {
        if (f.name.back() == '/')
            disk.mkdir(f.name);
        else
            disk.write(f.name, f.text);
    }
}

// What is on the disk after the run, as Case::files gives it.
std::map<std::string, std::string> left(const fx::Tree &disk, const Case &c) {
    std::map<std::string, std::string> m;
    std::vector<std::string> images(c.more.begin(), c.more.end());
    images.push_back(c.program);
    for (auto &e : fs::recursive_directory_iterator(disk.dir)) {
        std::string rel = lower(fs::relative(e.path(), disk.dir).string());
        m[rel] = e.is_directory() ? "<dir>" : fx::Tree::slurp(e.path().string());
        if (std::find(images.begin(), images.end(), rel) != images.end() &&
            m[rel] == fx::Tree::slurp(progs + "/" + rel))
            m[rel] = "<program>";
    }
    return m;
}

const std::vector<std::string> sets = {"CMPVAR=compared value"};

std::vector<std::string> environment(const std::string &disk, const std::string &speaker = "none") {
    std::vector<std::string> env = {"DOSDRIVES=C=" + disk, "PATH=C:\\", "DOSSPEAKER=" + speaker,
                                    "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    env.insert(env.end(), sets.begin(), sets.end());
    fx::carried(env);
    return env;
}

int exitcode(int ws) {
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

std::vector<std::string> argv(const Case &c) {
    std::vector<std::string> a = {DOSRUN, upper(c.program)};
    a.insert(a.end(), c.args.begin(), c.args.end());
    return a;
}

// Fields: name, program, arguments, files on C:, other programs on C:, then what DOS gives:
// exit code, the text shown, the files left; then, where needed, only the first rows of the
// text, why DOSBox is not held to it, and what the screen must show beyond its text.
// clang-format off
const Case cases[] = {
    // Files: written, appended, read as text and as an untyped file, patched, renamed, erased.
    {"files", "fpfiles.exe", {}, {{"GONE.TXT", "gone\r\n"}}, {}, 0,
     "rewrite: 0\nappend: 0\nreadln: 0\n[hello, world]\nreset: 0\nsize 21\nblockread: 0\n"
     "read 21 [hello, world..again..]\nblockwrite: 0\nrename: 0\nerase: 0\n"
     "record 1: 200000, at 2\ntruncate: 0\nrecords 2\n",
     {{"fpfiles.exe", "<program>"}, {"moved.txt", "hello, World\r\nagain\r\n"},
      {"nums.dat", std::string("\xA0\x86\x01\0\x40\x0D\x03\0", 8)}}},
    // Find first and next: attributes, sizes, the error that ends the search.
    {"find_pattern", "fpfind.exe", {"*.TXT"},
     {{"A.TXT", "a"}, {"BB.TXT", "bb"}, {"C.DAT", "c"}, {"SUB/"}, {"SUB/D.TXT", "d"}}, {}, 0,
     "A.TXT 32 1\nBB.TXT 32 2\nDosError 18\n",
     {{"fpfind.exe", "<program>"}, {"a.txt", "a"}, {"bb.txt", "bb"}, {"c.dat", "c"},
      {"sub", "<dir>"}, {"sub/d.txt", "d"}}},
    {"find_subdirectory", "fpfind.exe", {"SUB\\*.*"}, {{"SUB/"}, {"SUB/D.TXT", "dd"}}, {}, 0,
     ". 16\n.. 16\nD.TXT 32 2\nDosError 18\n",
     {{"fpfind.exe", "<program>"}, {"sub", "<dir>"}, {"sub/d.txt", "dd"}}},
    {"find_directories_in_root", "fpfind.exe", {"*.", "16"}, {{"SUB/"}, {"A.TXT", "a"}}, {}, 0,
     "SUB 16\nDosError 18\n", {{"a.txt", "a"}, {"fpfind.exe", "<program>"}, {"sub", "<dir>"}}, 0,
     "DOSBox lists . and .. in a root directory, which has neither on DOS"},
    {"find_nothing", "fpfind.exe", {"*.XYZ"}, {{"A.TXT", "a"}}, {}, 0, "DosError 18\n",
     {{"a.txt", "a"}, {"fpfind.exe", "<program>"}}},
    {"find_missing_directory", "fpfind.exe", {"NODIR\\*.*"}, {}, {}, 0, "DosError 3\n",
     {{"fpfind.exe", "<program>"}}},
    // Attributes: hidden, then system and read-only, kept and read back; a plain search leaves
    // the file out, one asking for its attributes finds it.
    {"attributes", "fpattr.exe", {}, {}, {}, 0,
     "attr 32 error 0\nfind 32: SHY.DAT 32 end 18\nhidden: 0\nattr 2 error 0\n"
     "find 32: end 18\nfind 34: SHY.DAT 2 end 18\nsystem: 0\nattr 37 error 0\n"
     "find 34: end 18\nfind 36: SHY.DAT 37 end 18\nplain: 0\nfind 32: SHY.DAT 32 end 18\n"
     "erase: 0\n",
     {{"fpattr.exe", "<program>"}}, 0,
     "DOSBox's directory disks keep no hidden or system bit on Linux: its 43h takes them "
     "without effect",
     3},
    // Directories: made, entered, named, left, removed; one that is not empty refused; the free
    // space (the unit asks 21h/7303h first, then 36h).
    {"directories", "fpdirs.exe", {}, {{"OLD/INNER/"}}, {}, 0,
     "start C:\\\nmkdir NEWDIR: 0\nchdir NEWDIR: 0\nnow C:\\NEWDIR\nmkdir SUB: 0\n"
     "on C: C:\\NEWDIR\\SUB\nchdir \\: 0\nrmdir NEWDIR, not empty: 5\nrmdir NEWDIR\\SUB: 0\n"
     "rmdir NEWDIR: 0\nrmdir OLD\\INNER: 0\nend C:\\\nfree TRUE, on Q: -1\n",
     {{"fpdirs.exe", "<program>"}, {"old", "<dir>"}}},
    // Arguments and environment.
    {"environment", "fpenv.exe", {"one", "two", "three"}, {}, {}, 0,
     "ParamCount 3\n0 [C:\\FPENV.EXE]\n1 [one]\n2 [two]\n3 [three]\nCMPVAR [compared value]\n"
     "NOSUCH []\nDOS 5.0\n",
     {{"fpenv.exe", "<program>"}}},
    // Exec of programs of the same runtime and their exit codes, one ended by a runtime error;
    // a program not there. The exit code asks 4Dh again, which DOS answers once: 0 + 40.
    {"exec", "fpexec.exe", {}, {}, {"fphalt.exe", "fpenv.exe"}, 40,
     "start halt\nexec: DosError 0, DosExitCode 7\nParamCount 2\n0 [C:\\FPENV.EXE]\n1 [one]\n"
     "2 [two]\nCMPVAR [compared value]\nNOSUCH []\nDOS 5.0\nexec: DosError 0, DosExitCode 0\n"
     "start div\nRuntime error 200 at ",
     {{"fpenv.exe", "<program>"}, {"fpexec.exe", "<program>"}, {"fphalt.exe", "<program>"}}, 12,
     "a DOSBox run sends the output into a file, where the runtime holds the parent's lines "
     "back until it ends (on the console each line goes at once)",
     1,
     [](const term::Screen &s) {
         std::string end = "exec: DosError 0, DosExitCode 200\nexec missing: DosError 2\n";
         std::string shown = rowsof(s);
         EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), end.size())), end);
     }},
    // The heap: 7 blocks of 8000 bytes in the small model's 64 KiB data segment, all given back.
    {"heap", "fpheap.exe", {}, {}, {}, 7, "blocks 7, overlapping FALSE\nMaxAvail back: TRUE\n",
     {{"fpheap.exe", "<program>"}}},
    // I/O errors with {$I-}: DOS's error numbers, and the runtime's own for its checks.
    {"io_errors", "fpioerr.exe", {}, {{"A.TXT", "a"}, {"B.TXT", "b"}, {"THERE/"}}, {}, 0,
     "reset missing file: 2\nagain: 0\nreset in missing directory: 3\n"
     "rewrite in missing directory: 3\nchdir missing: 3\nmkdir existing: 5\nrmdir missing: 3\n"
     "erase missing: 2\nrename onto existing: 5\nwrite to file open for reading: 105\n"
     "close a closed file: 103\nread past the end: 100\n",
     {{"a.txt", ""}, {"b.txt", "b"}, {"fpioerr.exe", "<program>"}, {"there", "<dir>"}}},
    // How a program ends: Halt's exit codes, the runtime's errors and their lines.
    {"halt_0", "fphalt.exe", {"halt", "0"}, {}, {}, 0, "start halt\n", {{"fphalt.exe", "<program>"}}},
    {"halt_3", "fphalt.exe", {"halt", "3"}, {}, {}, 3, "start halt\n", {{"fphalt.exe", "<program>"}}},
    {"halt_255", "fphalt.exe", {"halt", "255"}, {}, {}, 255, "start halt\n",
     {{"fphalt.exe", "<program>"}}},
    {"halt_256", "fphalt.exe", {"halt", "256"}, {}, {}, 255, "start halt\n",
     {{"fphalt.exe", "<program>"}}},
    {"runerror_201", "fphalt.exe", {"run", "201"}, {}, {}, 201,
     "start run\nRuntime error 201 at ", {{"fphalt.exe", "<program>"}}, 2,
     "the runtime's error line goes to standard error, which a DOSBox run does not capture",
     1},
    {"integer_division_by_zero", "fphalt.exe", {"div", "0"}, {}, {}, 200,
     "start div\nRuntime error 200 at ", {{"fphalt.exe", "<program>"}}, 2,
     "the runtime's error line goes to standard error, which a DOSBox run does not capture",
     1},
    // The coprocessor's exception comes as IRQ 13 (INT 75h) on a PC/AT, where the runtime's
    // handler ends the program with error 208: its number for the coprocessor's zero divide
    // flag (200 is the integer division's), which its handler reads with FNSTSW.
    {"real_division_by_zero", "fphalt.exe", {"fdiv", "0"}, {}, {}, 208,
     "start fdiv\nRuntime error 208 at ", {{"fphalt.exe", "<program>"}}, 2,
     "DOSBox raises no coprocessor exception: the program prints a number and goes on"},
    // The Crt unit's screen: cleared in a colour, text placed in colours, WhereX/WhereY.
    {"crt_screen", "fpcrt.exe", {}, {}, {}, 0,
     "\n\n\n\n         yellow on blue\n\nat 24,5\ndone\n", {{"fpcrt.exe", "<program>"}}, 0,
     "the Crt unit writes to the screen, which a DOSBox run does not capture", 0,
     [](const term::Screen &s) {
         int col = 10;
         for (auto &ch : term::cells("yellow on blue")) {
             term::Cell c = s.cell(col++, 5);
             EXPECT_EQ(c.text, ch);
             EXPECT_EQ(c.fg, term::sgr(14)) << "yellow";
             EXPECT_EQ(c.bg, term::sgr(1)) << "blue";
         }
         EXPECT_EQ(s.cell(1, 1).bg, term::sgr(1)) << "cleared in blue";
         EXPECT_EQ(s.cell(1, 7).fg, term::sgr(12)) << "light red";
         EXPECT_EQ(s.cell(1, 7).bg, term::sgr(0)) << "on black";
     }},
};
// clang-format on

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

std::string name(const testing::TestParamInfo<Case> &i) {
    return i.param.name;
}

class Fpc : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        if (!built(GetParam().program))
            GTEST_SKIP() << "not built: " << progs << "/" << GetParam().program
                         << " (the fpc_programs test builds them)";
    }
};

// On the platform's DOS machine.
TEST_P(Fpc, RunsAsOnDos) {
    const Case &c = GetParam();
    fx::Tree disk;
    fill(disk, c);
    term::Session run(argv(c), disk.dir, environment(disk.dir), "");
    int code = exitcode(run.finish());
    std::string shown = rowsof(run.screen);
    EXPECT_EQ(code, c.code) << shown;
    if (c.rows)
        EXPECT_EQ(first(shown, c.rows).substr(0, c.screen.size()), c.screen) << shown;
    else
        EXPECT_EQ(shown, c.screen);
    EXPECT_EQ(left(disk, c), c.files);
    if (c.look)
        c.look(run.screen);
}

// Under DOSBox, the same answers (its standard output in place of the screen).
TEST_P(Fpc, DosBoxAgrees) {
    const Case &c = GetParam();
    if (!dosbox::present())
        GTEST_SKIP() << "dosbox is not installed";
    if (*c.dosbox && !c.boxrows)
        GTEST_SKIP() << "not under DOSBox: " << c.dosbox;
    fx::Tree disk;
    fill(disk, c);
    std::string command = upper(c.program);
    for (auto &a : c.args)
        command += " " + a;
    dosbox::Result r = dosbox::run(disk.dir, command, "", sets);
    ASSERT_TRUE(r.ran) << r.why;
    term::Screen s(80, 25);
    s.feed(r.out);
    std::string shown = rowsof(s);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(left(disk, c), c.files);
    if (*c.dosbox)
        EXPECT_EQ(first(shown, c.boxrows), first(c.screen, c.boxrows)) << c.dosbox;
    else
        EXPECT_EQ(shown, c.screen);
}

INSTANTIATE_TEST_SUITE_P(Programs, Fpc, testing::ValuesIn(cases), name);

// A disk with one program of the runtime on it.
struct FpcRun : testing::Test {
    fx::Tree disk;
    void put(const char *program) {
        if (!built(program))
            GTEST_SKIP() << "not built: " << progs << "/" << program;
        fs::copy_file(progs + "/" + program, disk.at(upper(program)));
    }
};

// Keys through the Crt unit: KeyPressed sees a key typed while it polls, ReadKey gives a
// character's code, an arrow and a function key as 0 and then the scan code, Backspace and
// Enter as DOS's 8 and 13.
TEST_F(FpcRun, CrtReadsTheKeysTyped) {
    put("fpkeys.exe");
    if (HasFatalFailure() || IsSkipped())
        return;
    term::Session run(DOSRUN, disk.dir, environment(disk.dir), 80, 25, {"FPKEYS.EXE"});
    auto has = [](const std::string &text) {
        return [text](const term::Screen &s) { return rowsof(s).find(text) != std::string::npos; };
    };
    ASSERT_TRUE(run.until(has("ready\n"))) << rowsof(run.screen);
    const std::pair<const char *, const char *> keys[] = {{"a", "key 97"},
                                                          {"\x1b[A", "key 0 72"},
                                                          {"\x1bOP", "key 0 59"},
                                                          {"\x7f", "key 8"},
                                                          {"\r", "key 13"}};
    std::string want = "ready\n";
    for (auto &k : keys) {
        run.type(k.first);
        want += std::string(k.second) + "\n";
        ASSERT_TRUE(run.until(has(want))) << rowsof(run.screen);
    }
    run.type("q");
    EXPECT_EQ(exitcode(run.finish()), 0);
    EXPECT_EQ(rowsof(run.screen), want + "key 113\n");
}

// The Crt unit's TextMode(CO80 + Font8x8): a window of 80 x 50, a line at row 50 shown on a
// terminal of 50 rows, the top rows on one of 25 (and after the run the line that says so);
// TextMode(CO80): 80 x 25 again, the rows below blank.
TEST_F(FpcRun, CrtTextModeOfTheEightDotFontHasFiftyRows) {
    put("fprows.exe");
    if (HasFatalFailure() || IsSkipped())
        return;
    for (int rows : {50, 25}) {
        SCOPED_TRACE(testing::Message() << "80 x " << rows);
        term::Session run(DOSRUN, disk.dir, environment(disk.dir), 80, rows, {"FPROWS.EXE"});
        ASSERT_TRUE(run.until([rows](const term::Screen &s) {
            return s.text(1) == "cols 80 rows 50" && s.col() == 10 && s.row() == rows &&
                   (rows < 50 || s.text(50) == "row fifty");
        })) << rowsof(run.screen);
        run.type("x");
        EXPECT_EQ(exitcode(run.finish()), 0);
        const term::Screen &s = run.screen;
        if (rows == 50) // on a smaller terminal the line that says so follows, on a row of its own
            EXPECT_EQ(rowsof(s), "cols 80 rows 25\n");
        else
            EXPECT_EQ(rowsof(s), "cols 80 rows 25\n"
                                 "zozorozu: the screen needs 80 x 50; this terminal has 80 x 25\n");
    }
}

// Delay of the Crt unit, calibrated on the BIOS tick when the program starts, lasts about
// what it is asked as the tick counts it (the program's exit code), and Sound and NoSound give
// one tone of the pitch asked for about as long. The unit divides a tick's loop count by 85
// (55h) where a tick is 55 ms, so its delays are about 0.65 of what is asked, on a PC as
// under DOSBox (6 ticks for 10). Real time: the bounds leave room for a calibration cut short
// on a loaded machine and for a slow run, and still fail a delay that does not wait or does
// not end. DOSBox is held to the same bounds.
const int delayms = 550; // 10 ticks
const double tick = 65536 / 1193182.0;

void expectdelay(int ticks, const std::string &shown) {
    EXPECT_GE(ticks, delayms / 1000.0 / tick / 4) << shown;
    EXPECT_LE(ticks, delayms / 1000.0 / tick * 4) << shown;
}

TEST_F(FpcRun, CrtDelayAndSoundFollowTheTick) {
    put("fpdelay.exe");
    if (HasFatalFailure() || IsSkipped())
        return;
    std::string wav = disk.at("tone.wav");
    term::Session run(DOSRUN, disk.dir, environment(disk.dir, "wav:" + wav), 80, 25,
                      {"FPDELAY.EXE", std::to_string(delayms), "440"});
    int ticks = exitcode(run.finish());
    std::string shown = rowsof(run.screen);
    EXPECT_EQ(shown, "ticks " + std::to_string(ticks) + "\n");
    expectdelay(ticks, shown);
    tonescan::Wav w;
    ASSERT_EQ(tonescan::readwav(wav, w), "");
    std::vector<tonescan::Span> tones;
    for (auto &s : tonescan::spans(w))
        if (s.pitch > 0)
            tones.push_back(s);
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_NEAR(tones[0].pitch, 1193181.0 / (1193180 / 440), 0.5) << "the divisor the unit sets";
    EXPECT_GE(tones[0].length(), delayms / 1000.0 / 4);
    EXPECT_LE(tones[0].length(), delayms / 1000.0 * 4);
    if (!dosbox::present())
        return;
    dosbox::Result r = dosbox::run(disk.dir, "FPDELAY.EXE " + std::to_string(delayms) + " 0");
    ASSERT_TRUE(r.ran) << r.why;
    expectdelay(r.code, "under DOSBox");
}

} // namespace
