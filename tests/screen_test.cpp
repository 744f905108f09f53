// The built installer's screens in a real pseudo-terminal, read back through a terminal
// emulator: cells, colours, blink and the cursor at each cue, and the terminal left at its
// default attributes however the run ends.

#include "fixture.h"
#include "support/check.h"
#include "term.h"
#include "tonescan.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

namespace {

const std::string title = "ГЕЛМАР Установка программы TAVRINK 1.  Версия 1.0 для AutoCAD 12";
const std::string prompt = "Диск назначения : ";
const std::string message = "Установка завеpшена"; // the fifteenth letter a Latin p

using fx::expectcell;
using fx::expectcursor;
using fx::mode;

using Texts = std::vector<std::tuple<int, int, std::string, int>>;

// The screen that texts at col, row in attr make, every other cell a blank in blank: as far
// as the terminal shows it, character and attribute a cell.
std::vector<std::vector<std::pair<std::string, int>>> want(const term::Screen &s, int blank,
                                                           const Texts &texts) {
    std::vector<std::vector<std::pair<std::string, int>>> w(
        s.rows + 1, std::vector<std::pair<std::string, int>>(s.cols + 1, {" ", blank}));
    for (auto &[col, row, text, attr] : texts) {
        int c = col;
        for (auto &ch : term::cells(text)) {
            if (row <= s.rows && c <= s.cols)
                w[row][c] = {ch, attr};
            c++;
        }
    }
    return w;
}

void expectscreen(const term::Screen &s, int blank, const Texts &texts) {
    auto w = want(s, blank, texts);
    for (int row = 1; row <= s.rows; row++)
        for (int col = 1; col <= s.cols; col++)
            expectcell(s, col, row, w[row][col].second, w[row][col].first);
}

// Whether the screen is that one: for waiting until a redraw is done.
bool same(const term::Screen &s, int blank, const Texts &texts) {
    auto w = want(s, blank, texts);
    for (int row = 1; row <= s.rows; row++)
        for (int col = 1; col <= s.cols; col++)
            if (!fx::shows(s.cell(col, row), w[row][col].second, w[row][col].first))
                return false;
    return true;
}

// The last SGR sequence in the output.
std::string lastsgr(const std::string &out) {
    for (size_t at = out.rfind("\x1b["); at != std::string::npos;
         at = at ? out.rfind("\x1b[", at - 1) : std::string::npos) {
        size_t end = out.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && out[end] == 'm')
            return out.substr(at, end + 1 - at);
    }
    return "";
}

// After the run a character printed at the cursor shows in the terminal's default colours.
void expectdefaults(term::Session &t) {
    EXPECT_EQ(lastsgr(t.output), "\x1b[0m");
    int col = t.screen.col(), row = t.screen.row();
    t.screen.feed("X");
    term::Cell c = t.screen.cell(col, row);
    EXPECT_EQ(c.text, "X");
    EXPECT_EQ(c.fg, -1);
    EXPECT_EQ(c.bg, -1);
    EXPECT_FALSE(c.blink);
    // And its own input mode: lines with echo again.
    termios m{};
    ASSERT_EQ(::tcgetattr(t.terminal(), &m), 0);
    EXPECT_TRUE(m.c_lflag & ICANON);
    EXPECT_TRUE(m.c_lflag & ECHO);
}

bool atprompt(const term::Screen &s) {
    return s.cell(20, 15).text == "Д" && s.col() == 38 && s.row() == 15;
}

bool titledrawn(const term::Screen &s) {
    return s.cell(73, 2).text == "2" && s.col() == 74 && s.row() == 2;
}

bool messageshown(const term::Screen &s) {
    return s.cell(48, 12).text == "а" && s.col() == 49 && s.row() == 12;
}

struct Screens : testing::Test {
    fx::Install inst;
    std::vector<std::string> env;
    void SetUp() override {
        env = {"DOSDRIVES=" + inst.drives(), "DOSSPEAKER=none", "PATH=/usr/bin:/bin",
               "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
        fx::carried(env);
        // An unpacker that says what it does, as the real one does.
        inst.standin("c/INST/zedezur.exe", "zedezur",
                     "echo unpacking\n/bin/mkdir -p TAVRINK1 && /bin/cp -p " + inst.at("pkg") +
                         "/* TAVRINK1/\n");
    }
    std::unique_ptr<term::Session> start(int cols = 80, int rows = 25) {
        return std::make_unique<term::Session>(fx::bindir() + "/zozorozu", inst.at("c/INST"), env,
                                               cols, rows);
    }
};

TEST_F(Screens, ASuccessfulRun) {
    auto t = start();
    term::Screen &s = t->screen;

    ASSERT_TRUE(t->until(atprompt));
    expectscreen(s, 0x1E,
                 {{1, 2, std::string(9, ' '), 0x70},
                  {10, 2, title, 0x70},
                  {74, 2, std::string(7, ' '), 0x70},
                  {20, 15, prompt, 0x1E}});
    expectcursor(s, 38, 15);

    t->type("d");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.cell(38, 15).text == "d"; }));
    expectcell(s, 38, 15, 0x1E, "d"); // the terminal's echo, in the prompt's colours
    expectcursor(s, 39, 15);

    t->type("\r");
    // What the unpacker prints lands at the top left in the work screen's colours.
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.text(1) == "unpacking"; }));
    expectscreen(s, 0x8F, {{1, 1, "unpacking", 0x8F}});

    ASSERT_TRUE(t->until(messageshown));
    expectscreen(s, 0x8F, {{30, 12, message, 0x8F}});
    EXPECT_EQ(s.cell(44, 12).text, "p");
    expectcursor(s, 49, 12);

    int ws = t->finish();
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 0);
    expectscreen(s, 0x0F, {});
    expectcursor(s, 1, 1);
    expectdefaults(*t);
}

TEST_F(Screens, AFailedRunShowsItsErrorsInsteadOfTheCompletion) {
    inst.write("status/vizav", "3\n");
    inst.write("status/zovo_d", "4\n");
    auto t = start();
    ASSERT_TRUE(t->until(atprompt));
    t->type("d\r");
    int ws = t->finish();
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 1);
    EXPECT_EQ(t->output.find("\x93\xe1"), std::string::npos);
    EXPECT_EQ(t->output.find("Установка завеpшена"), std::string::npos);
    expectscreen(
        t->screen, 0x0F,
        {{1, 1, "Error : vizav: exit code 3", 0x0F}, {1, 2, "Error : zovo_d: exit code 4", 0x0F}});
    expectcursor(t->screen, 1, 3);
    expectdefaults(*t);
}

// An error line takes as many rows as its length needs, 80 characters a row: the next line
// starts right below it.
TEST_F(Screens, LongErrorLinesGoOnInTheRowsBelow) {
    for (size_t length : {79, 80, 81, 160, 161, 232}) {
        SCOPED_TRACE(testing::Message() << "a line of " << length);
        fx::Install run;
        // "Error : C:\" + dir + "\zedezur.exe: exit code 3" is 36 characters and the dir.
        std::string dir = "INST/" + std::string(length - 36 - 5, 'd');
        run.mkdir("c/" + dir);
        run.write("status/zedezur", "3\n");
        run.write("status/vizav", "4\n");
        ::rename(run.at("c/INST/zedezur.exe").c_str(), run.at("c/" + dir + "/zedezur.exe").c_str());
        std::vector<std::string> e = env;
        e[0] = "DOSDRIVES=" + run.drives();
        fx::Preload vclock(VCLOCK_LIB);
        e.push_back(vclock.setting()); // its waits take no time
        term::Session t(fx::bindir() + "/zozorozu", run.at("c/" + dir), e);
        ASSERT_TRUE(t.until(atprompt));
        t.type("d\r");
        t.finish();
        std::string line = "Error : C:\\" + dir + "\\zedezur.exe: exit code 3";
        std::replace(line.begin(), line.end(), '/', '\\');
        ASSERT_EQ(line.size(), length);
        int rows = (int)(length + 79) / 80;
        std::string shown;
        for (int row = 1; row <= rows; row++)
            shown += (t.screen.text(row) + std::string(80, ' ')).substr(0, 80);
        EXPECT_EQ(shown.substr(0, length), line);
        EXPECT_EQ(t.screen.text(rows + 1), "Error : vizav: exit code 4");
    }
}

// The title screen with the prompt, as the installer leaves it for the answer.
const Texts promptscreen = {{1, 2, std::string(9, ' '), 0x70},
                            {10, 2, title, 0x70},
                            {74, 2, std::string(7, ' '), 0x70},
                            {20, 15, prompt, 0x1E}};

// The same 80 x 25 screen on every terminal: a larger one shows the rest in the blue of the
// clear, a smaller one its top-left part, never wrapped; the cursor on the nearest cell.
TEST_F(Screens, TheSameScreenOnTerminalsOfEverySize) {
    const int sizes[][2] = {{100, 30}, {80, 25}, {40, 12}};
    for (auto &size : sizes) {
        int cols = size[0], rows = size[1];
        SCOPED_TRACE(testing::Message() << cols << " x " << rows);
        auto t = start(cols, rows);
        int col = 38, row = rows < 15 ? rows : 15;
        ASSERT_TRUE(t->until([&](const term::Screen &v) {
            return same(v, 0x1E, promptscreen) && v.col() == col && v.row() == row;
        }));
        expectscreen(t->screen, 0x1E, promptscreen);
        t->type("d\r");
        int ws = t->finish();
        ASSERT_TRUE(WIFEXITED(ws));
        EXPECT_EQ(WEXITSTATUS(ws), 0);
        if (cols >= 80) {
            expectscreen(t->screen, 0x0F, {});
            expectcursor(t->screen, 1, 1);
        } else { // the line that says the terminal is small, at the end where it stays
            for (int y = 3; y <= rows; y++)
                for (int x = 1; x <= cols; x++)
                    expectcell(t->screen, x, y, 0x0F, " ");
            EXPECT_EQ(t->screen.text(1) + t->screen.text(2),
                      "zozorozu: the screen needs 80 x 25; this terminal has 40 x 12");
        }
        EXPECT_TRUE(inst.exists("d/TAVRINK1/kelm0.bi4"));
    }
}

// Each resize draws the screen again from its cells at the new size, the answer's echo
// included, and the answer typed so far still counts.
TEST_F(Screens, AResizeInTheMiddleOfThePrompt) {
    auto t = start();
    ASSERT_TRUE(t->until(atprompt));
    t->type("d");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.cell(38, 15).text == "d"; }));
    Texts answered = promptscreen;
    answered.push_back({38, 15, "d", 0x1E});
    const int sizes[][2] = {{40, 12}, {100, 30}, {80, 25}, {120, 20}};
    for (auto &size : sizes) {
        int cols = size[0], rows = size[1];
        SCOPED_TRACE(testing::Message() << cols << " x " << rows);
        t->resize(cols, rows);
        int row = rows < 15 ? rows : 15;
        ASSERT_TRUE(t->until([&](const term::Screen &v) {
            return same(v, 0x1E, answered) && v.col() == 39 && v.row() == row;
        }));
    }
    t->type("\r");
    int ws = t->finish();
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 0);
    EXPECT_TRUE(inst.exists("d/TAVRINK1/kelm0.bi4"));
}

// Keys typed while the title shows wait unseen; at the prompt they are read as the line
// input reads them, echoed there in the prompt's colours, a backspace taking one back.
TEST_F(Screens, KeysTypedDuringTheTitlePause) {
    auto t = start();
    ASSERT_TRUE(t->until(titledrawn));
    t->type("x\x7f");
    t->type("d\r");
    ASSERT_TRUE(t->until(atprompt));
    expectscreen(t->screen, 0x1E, promptscreen); // nothing typed shows before it is read
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.cell(38, 15).text == "x"; }));
    expectcell(t->screen, 38, 15, 0x1E, "x");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.cell(38, 15).text == "d"; }));
    expectcell(t->screen, 38, 15, 0x1E, "d");
    expectcell(t->screen, 39, 15, 0x1E);
    int ws = t->finish();
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 0);
    EXPECT_TRUE(inst.exists("d/TAVRINK1/kelm0.bi4"));
    EXPECT_FALSE(inst.exists("c/TAVRINK1"));
}

// ---- Suspend and continue ------------------------------------------------------------------

// The row on which the job control says the installer stopped, 0 if none.
int stoppedrow(const term::Screen &s) {
    for (int row = 1; row <= s.rows; row++)
        if (s.text(row) == "Stopped")
            return row;
    return 0;
}

// What the shell prints while the installer is stopped shows in the terminal's defaults,
// below the screen; the terminal has its own mode back.
void expectstopped(term::Session &t) {
    ASSERT_TRUE(t.until([](const term::Screen &v) { return stoppedrow(v) != 0; }));
    int row = stoppedrow(t.screen);
    EXPECT_GT(row, t.screen.rows < 26 ? 0 : 25);
    term::Cell c = t.screen.cell(1, row);
    EXPECT_EQ(c.fg, -1);
    EXPECT_EQ(c.bg, -1);
    EXPECT_FALSE(c.blink);
    termios m = mode(t);
    EXPECT_TRUE(m.c_lflag & ICANON);
    EXPECT_TRUE(m.c_lflag & ECHO);
}

std::unique_ptr<term::Session> job(Screens &s, int cols, int rows) {
    std::vector<std::string> env = s.env;
    env.push_back("JOB=" + fx::bindir() + "/zozorozu");
    return std::make_unique<term::Session>(JOB, s.inst.at("c/INST"), env, cols, rows);
}

TEST_F(Screens, SuspendAndContinueAtThePrompt) {
    const int sizes[][2] = {{100, 30}, {80, 25}};
    for (auto &size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        auto t = job(*this, size[0], size[1]);
        ASSERT_TRUE(t->until(atprompt));
        t->type("d");
        ASSERT_TRUE(t->until([](const term::Screen &v) { return v.cell(38, 15).text == "d"; }));
        t->type("\x1a"); // Ctrl-Z
        expectstopped(*t);
        t->type("\n"); // fg
        Texts answered = promptscreen;
        answered.push_back({38, 15, "d", 0x1E});
        ASSERT_TRUE(t->until([&](const term::Screen &v) {
            return same(v, 0x1E, answered) && v.col() == 39 && v.row() == 15;
        }));
        EXPECT_FALSE(mode(*t).c_lflag & (ICANON | ECHO)); // keys wait unseen again
        t->type("\r");
        int ws = t->finish();
        ASSERT_TRUE(WIFEXITED(ws));
        EXPECT_EQ(WEXITSTATUS(ws), 0);
        EXPECT_TRUE(inst.exists("d/TAVRINK1/kelm0.bi4"));
        expectscreen(t->screen, 0x0F, {});
    }
}

// While the unpacker prints on the work screen: what it printed stays, and it goes on where
// it was.
TEST_F(Screens, SuspendAndContinueOnTheWorkScreen) {
    inst.standin("c/INST/zedezur.exe", "zedezur",
                 "echo unpacking\n/bin/sleep 1\necho unpacked\n/bin/mkdir -p TAVRINK1 && "
                 "/bin/cp -p " +
                     inst.at("pkg") + "/* TAVRINK1/\n");
    auto t = job(*this, 100, 30);
    ASSERT_TRUE(t->until(atprompt));
    t->type("d\r");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.text(1) == "unpacking"; }));
    t->type("\x1a");
    expectstopped(*t);
    // The terminal's own echo of Ctrl-Z is where the unpacker's cursor was.
    EXPECT_EQ(t->screen.text(1), "unpacking");
    EXPECT_EQ(t->screen.text(2), "^Z");
    for (int row = 3; row <= 25; row++)
        for (int col = 1; col <= 100; col++)
            expectcell(t->screen, col, row, 0x8F);
    t->type("\n");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.text(2) == "^Zunpacked"; }));
    expectcell(t->screen, 3, 2, 0x8F, "u"); // on the work screen, in its colours
    int ws = t->finish();
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 0);
    expectscreen(t->screen, 0x0F, {});
}

#ifdef ZEDEZUR_DOS_EXE // built with ZOZOROZU_DOS_PACKAGE
// The package's DOS build: what its programs print through DOS lands on the work screen at
// the top left in its colours, and the run ends as with the host build.
TEST_F(Screens, ARunWithTheDosBuildOfThePackage) {
    inst.write("c/INST/zedezur.exe", fx::Tree::slurp(ZEDEZUR_DOS_EXE));
    auto t = start();
    ASSERT_TRUE(t->until(atprompt));
    t->type("d\r");
    ASSERT_TRUE(t->until([](const term::Screen &v) {
        return v.text(1) == "Unpacking TAVRINK 1 version 1.0 ..." && v.row() > 1;
    }));
    expectcell(t->screen, 1, 1, 0x8F, "U");
    expectcell(t->screen, 80, 1, 0x8F, " ");
    ASSERT_TRUE(t->until(messageshown));
    expectscreen(t->screen, 0x8F, {{30, 12, message, 0x8F}});
    int ws = t->finish();
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 0) << t->output;
    expectscreen(t->screen, 0x0F, {});
    expectdefaults(*t);
    EXPECT_TRUE(inst.exists("d/tavrink1/kelm0.bi4")); // a DOS program makes lower-case names
}
#endif

// A DOS program's output is in the cells: a resize and a suspend while it waits for a key
// draw it again from them, and the program goes on.
TEST_F(Screens, ResizeAndSuspendWhileADOSProgramRuns) {
    std::string image = fx::Tree::slurp(std::string(DOS_PROGRAMS_DIR) + "/scr_keys.com");
    ASSERT_FALSE(image.empty());
    inst.write("c/INST/zedezur.exe", image); // prints "none", then keys until Esc
    auto t = job(*this, 100, 30);
    ASSERT_TRUE(t->until(atprompt));
    t->type("d\r");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.text(1) == "none"; }));
    const Texts work = {{1, 1, "none", 0x8F}};
    t->resize(40, 12);
    ASSERT_TRUE(t->until([&](const term::Screen &v) {
        return same(v, 0x8F, work) && v.col() == 6 && v.row() == 1;
    }));
    t->type("a");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.text(1) == "none 1E61"; }));
    t->type("\x1a");
    expectstopped(*t);
    t->type("\n");
    const Texts typed = {{1, 1, "none 1E61", 0x8F}};
    ASSERT_TRUE(t->until([&](const term::Screen &v) {
        return same(v, 0x8F, typed) && v.col() == 11 && v.row() == 1;
    }));
    EXPECT_FALSE(mode(*t).c_lflag & (ICANON | ECHO));
    t->type("\x1b"); // Esc: the program ends, and the run goes on without its files
    int ws = t->finish();
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 1);
}

// A DOS program that hid the cursor and sounds a tone while it waits for a key: while the
// installer is stopped the speaker is silent and the cursor the shell's; once it goes on,
// the cursor is hidden again with the redraw and the tone sounds again.
TEST_F(Screens, ACursorHiddenAndAToneHeldOverASuspend) {
    std::string image = fx::Tree::slurp(std::string(DOS_PROGRAMS_DIR) + "/scr_hold.com");
    ASSERT_FALSE(image.empty());
    inst.write("c/INST/zedezur.exe", image);
    std::string wav = inst.at("speaker.wav");
    env[1] = "DOSSPEAKER=wav:" + wav;
    auto t = job(*this, 80, 25);
    ASSERT_TRUE(t->until(atprompt));
    t->type("d\r");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.text(1) == "held"; }));
    ::usleep(200000);
    t->type("\x1a");
    expectstopped(*t);
    size_t stopped = t->output.size();
    ::usleep(500000);
    t->type("\n");
    // The redraw hides the cursor again, and shows nothing but hides it after that.
    EXPECT_TRUE(t->until([&](const term::Screen &v) {
        return v.text(1) == "held" && t->output.find("\x1b[?25l", stopped) != std::string::npos;
    })) << "the cursor was not hidden again after the stop";
    EXPECT_EQ(t->output.find("\x1b[?25h", stopped), std::string::npos);
    ::usleep(200000);
    t->type("x");
    int ws = t->finish();
    ASSERT_TRUE(WIFEXITED(ws));
    tonescan::Wav w;
    ASSERT_EQ(tonescan::readwav(wav, w), "");
    std::vector<tonescan::Span> held;
    for (auto &s : tonescan::spans(w))
        if (s.pitch > 499 && s.pitch < 501)
            held.push_back(s);
    ASSERT_EQ(held.size(), 2u) << "the tone before the stop and after it, silence between";
    EXPECT_GT(held[1].start - held[0].end, 0.4) << "the stop's half second";
    EXPECT_GT(held[0].length(), 0.15);
    EXPECT_GT(held[1].length(), 0.15);
}

// Under a script that starts the installer, as scripts/demo does: the job is the script, so
// the terminal is the job control's again once the script has stopped, perhaps before the
// installer has.
std::unique_ptr<term::Session> scripted(Screens &s, int cols, int rows) {
    s.inst.write("wrap", "#!/bin/sh\n\"$PROGRAM\"\nexit $?\n", 0755);
    std::vector<std::string> env = s.env;
    env.push_back("JOB=" + s.inst.at("wrap"));
    env.push_back("PROGRAM=" + fx::bindir() + "/zozorozu");
    return std::make_unique<term::Session>(JOB, s.inst.at("c/INST"), env, cols, rows);
}

// How often text is in the output so far.
size_t times(const term::Session &t, const std::string &text) {
    size_t n = 0;
    for (size_t at = t.output.find(text); at != std::string::npos; at = t.output.find(text, at + 1))
        n++;
    return n;
}

// The states (as /proc has them) of the processes of the session but its leader.
std::string sessionstates(const term::Session &t) {
    DIR *d = ::opendir("/proc");
    std::string states;
    while (dirent *e = d ? ::readdir(d) : nullptr) {
        std::string stat = fx::Tree::slurp(std::string("/proc/") + e->d_name + "/stat");
        size_t paren = stat.rfind(')');
        if (paren == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0, pgrp = 0, session = 0;
        if (std::sscanf(stat.c_str() + paren + 1, " %c %d %d %d", &state, &ppid, &pgrp, &session) !=
                4 ||
            session != t.leader() || std::atoi(e->d_name) == t.leader())
            continue;
        states += state;
    }
    if (d)
        ::closedir(d);
    return states;
}

// Whether every process of the session but its leader (the job control) is stopped.
bool allstopped(const term::Session &t) {
    std::string states = sessionstates(t);
    return !states.empty() && states.find_first_not_of("TZ") == std::string::npos;
}

// Whether a process of the session but its leader is stopped.
bool anystopped(const term::Session &t) {
    return sessionstates(t).find('T') != std::string::npos;
}

// Ctrl-Z, and fg once the job has stopped whole: the installer had to give the terminal its
// own mode back and stop though the job control took the terminal back as soon as the script
// stopped. A stop drawn by a terminal call in between would take the continue, leaving the
// run stopped.
void suspendandcontinue(term::Session &t) {
    size_t stops = times(t, "Stopped");
    t.type("\x1a");
    ASSERT_TRUE(t.until([&](const term::Screen &) { return times(t, "Stopped") > stops; }));
    t.caughtup();
    const auto tolerance = std::chrono::seconds(10);
    auto from = std::chrono::steady_clock::now();
    while (!allstopped(t) && std::chrono::steady_clock::now() - from < tolerance)
        ::usleep(1000);
    ASSERT_TRUE(allstopped(t)) << "the installer stopped with the script";
    EXPECT_TRUE(mode(t).c_lflag & ICANON) << "the terminal's own mode";
    t.type("\n"); // fg
}

TEST_F(Screens, SuspendAndContinueUnderAScriptAgainAndAgain) {
    auto t = scripted(*this, 100, 30);
    ASSERT_TRUE(t->until(atprompt));
    t->type("d");
    Texts answered = promptscreen;
    answered.push_back({38, 15, "d", 0x1E});
    ASSERT_TRUE(t->until([&](const term::Screen &v) { return same(v, 0x1E, answered); }));
    for (int i = 1; i <= 6; i++) {
        SCOPED_TRACE(testing::Message() << "at the prompt, suspend " << i);
        suspendandcontinue(*t);
        ASSERT_TRUE(t->until([&](const term::Screen &v) {
            return same(v, 0x1E, answered) && v.col() == 39 && v.row() == 15;
        }));
        EXPECT_FALSE(mode(*t).c_lflag & (ICANON | ECHO)); // keys wait unseen again
    }
    t->type("\r");
    int ws = t->finish();
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 0);
    EXPECT_TRUE(inst.exists("d/TAVRINK1/kelm0.bi4"));
}

// On the work screen, while the unpacker (a host program) waits for a line in the terminal:
// the terminal's suspend character is the program's, and the job control may have the
// terminal back before the installer has seen the signal; the run goes on each time.
TEST_F(Screens, SuspendAndContinueUnderAScriptOnTheWorkScreen) {
    inst.standin("c/INST/zedezur.exe", "zedezur",
                 "echo unpacking\nread answer\necho unpacked $answer\n/bin/mkdir -p TAVRINK1 && "
                 "/bin/cp -p " +
                     inst.at("pkg") + "/* TAVRINK1/\n");
    auto t = scripted(*this, 100, 30);
    ASSERT_TRUE(t->until(atprompt));
    t->type("d\r");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.text(1) == "unpacking"; }));
    for (int i = 1; i <= 4; i++) {
        SCOPED_TRACE(testing::Message() << "on the work screen, suspend " << i);
        suspendandcontinue(*t);
        ASSERT_TRUE(t->until([&](const term::Screen &) { return !anystopped(*t); }));
    }
    // Its line, in the terminal's own mode (a Ctrl-Z would have flushed what was typed).
    t->type("y\n");
    ASSERT_TRUE(t->until([](const term::Screen &v) {
        for (int row = 1; row <= v.rows; row++)
            if (v.text(row) == "unpacked y")
                return true;
        return false;
    }));
    int ws = t->finish();
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 0);
    EXPECT_TRUE(inst.exists("d/TAVRINK1/kelm0.bi4"));
}

TEST_F(Screens, SuspendAndContinueUnderAScriptWhileADOSProgramWaits) {
    std::string image = fx::Tree::slurp(std::string(DOS_PROGRAMS_DIR) + "/scr_keys.com");
    ASSERT_FALSE(image.empty());
    inst.write("c/INST/zedezur.exe", image); // prints "none", then keys until Esc
    auto t = scripted(*this, 100, 30);
    ASSERT_TRUE(t->until(atprompt));
    t->type("d\r");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.text(1) == "none"; }));
    std::string shown = "none";
    for (int i = 1; i <= 6; i++) {
        SCOPED_TRACE(testing::Message() << "while the program waits, suspend " << i);
        suspendandcontinue(*t);
        const Texts work = {{1, 1, shown, 0x8F}};
        ASSERT_TRUE(t->until([&](const term::Screen &v) {
            return same(v, 0x8F, work) && v.col() == (int)shown.size() + 1 && v.row() == 1;
        }));
        t->type("a"); // the program goes on: it shows the key
        shown += " 1E61";
        ASSERT_TRUE(t->until([&](const term::Screen &v) { return v.text(1) == shown; }));
    }
    t->type("\x1b");
    int ws = t->finish();
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 1);
}

// ---- Under a job-control shell ------------------------------------------------------------

// Keys typed one at a time, as a hand types them.
void typebyhand(term::Session &t, const std::string &keys) {
    for (char c : keys) {
        t.type(std::string(1, c));
        ::usleep(30000);
    }
}

// The first row below the console's 25 whose text holds what, 0 if none.
int rowbelow(const term::Screen &s, const std::string &what) {
    for (int row = 26; row <= s.rows; row++)
        if (s.text(row).find(what) != std::string::npos)
            return row;
    return 0;
}

bool atdefaults(const term::Cell &c) {
    return c.fg == -1 && c.bg == -1 && !c.blink;
}

// An interactive bash in the terminal, its prompt "$ ", with $W the command that starts the
// installer: a /bin/sh script that runs it, or the installer itself.
std::unique_ptr<term::Session> shell(Screens &s, bool wrapped) {
    s.inst.write("wrap", "#!/bin/sh\n\"$PROGRAM\"\nexit $?\n", 0755);
    std::vector<std::string> env = s.env;
    for (const char *e : {"PS1=$ ", "TERM=xterm", "INPUTRC=/dev/null", "HISTFILE=/dev/null"})
        env.push_back(e);
    env.push_back("HOME=" + s.inst.at("."));
    env.push_back("PROGRAM=" + fx::bindir() + "/zozorozu");
    env.push_back("W=" + (wrapped ? s.inst.at("wrap") : fx::bindir() + "/zozorozu"));
    auto t =
        std::make_unique<term::Session>("/bin/bash", s.inst.at("c/INST"), env, 100, 32,
                                        std::vector<std::string>{"--norc", "--noprofile", "-i"});
    EXPECT_TRUE(
        t->until([](const term::Screen &v) { return v.text(v.row()) == "$" && v.col() == 3; }));
    typebyhand(*t, "\"$W\"\r"); // quoted: a build tree's path may hold a blank
    return t;
}

// Ctrl-Z: the shell says the job stopped on a row of its own below the screen, in the
// terminal's defaults, and its prompt after it; a line typed there echoes once (the
// shell's own mode stands); fg, then redrawn is the screen drawn again.
void suspendinshell(term::Session &t, const std::function<bool(const term::Screen &)> &redrawn) {
    size_t stops = times(t, "Stopped");
    t.type("\x1a");
    int at = 0;
    ASSERT_TRUE(t.until([&](const term::Screen &v) {
        at = times(t, "Stopped") > stops ? rowbelow(v, "Stopped") : 0;
        return at && v.row() > at && v.text(v.row()) == "$" && v.col() == 3;
    })) << "the shell's line is below the screen";
    EXPECT_TRUE(atdefaults(t.screen.cell(1, at))) << "the shell's line in the defaults";
    EXPECT_TRUE(atdefaults(t.screen.cell(1, t.screen.row()))) << "the prompt in the defaults";
    int promptrow = t.screen.row();
    typebyhand(t, "echo z\r");
    ASSERT_TRUE(t.until([&](const term::Screen &v) {
        int ran = rowbelow(v, "$ echo");
        return ran && v.text(ran + 1) == "z" && v.text(v.row()) == "$" && v.col() == 3;
    }));
    EXPECT_EQ(t.screen.text(rowbelow(t.screen, "$ echo")), "$ echo z") << "echoed once";
    EXPECT_LE(rowbelow(t.screen, "$ echo"), promptrow);
    typebyhand(t, "fg\r");
    ASSERT_TRUE(t.until(redrawn)) << "the screen drawn again";
}

// The run's end: the shell's prompt again, and the installer's exit status.
void endinshell(term::Session &t, int status) {
    ASSERT_TRUE(
        t.until([](const term::Screen &v) { return v.text(v.row()) == "$" && v.col() == 3; }));
    typebyhand(t, "echo rc=$?\r");
    std::string rc = "rc=" + std::to_string(status);
    EXPECT_TRUE(t.until([&](const term::Screen &v) {
        for (int row = 1; row <= v.rows; row++)
            if (v.text(row) == rc)
                return true;
        return false;
    }));
    typebyhand(t, "exit\r");
    t.finish();
}

const int suspends = 20;

TEST_F(Screens, SuspendInAShellAtThePrompt) {
    for (bool wrapped : {true, false}) {
        SCOPED_TRACE(wrapped ? "through a script" : "started by the shell");
        auto t = shell(*this, wrapped);
        ASSERT_TRUE(t->until(atprompt));
        typebyhand(*t, "d");
        Texts answered = promptscreen;
        answered.push_back({38, 15, "d", 0x1E});
        auto redrawn = [&](const term::Screen &v) {
            return same(v, 0x1E, answered) && v.col() == 39 && v.row() == 15;
        };
        ASSERT_TRUE(t->until(redrawn));
        for (int i = 1; i <= suspends; i++) {
            SCOPED_TRACE(testing::Message() << "suspend " << i);
            suspendinshell(*t, redrawn);
            if (HasFatalFailure())
                return;
        }
        typebyhand(*t, "\r");
        endinshell(*t, 0);
        EXPECT_TRUE(inst.exists("d/TAVRINK1/kelm0.bi4"));
        std::filesystem::remove_all(inst.at("d/TAVRINK1"));
    }
}

// On the work screen, while a DOS program reads a line (INT 21h/0Ah) and echoes it there.
TEST_F(Screens, SuspendInAShellOnTheWorkScreen) {
    std::string image = fx::Tree::slurp(std::string(DOS_PROGRAMS_DIR) + "/kbd_line.com");
    ASSERT_FALSE(image.empty());
    inst.write("c/INST/zedezur.exe", image);
    for (bool wrapped : {true, false}) {
        SCOPED_TRACE(wrapped ? "through a script" : "started by the shell");
        auto t = shell(*this, wrapped);
        ASSERT_TRUE(t->until(atprompt));
        typebyhand(*t, "d\r");
        std::string line;
        auto redrawn = [&](const term::Screen &v) {
            return same(v, 0x8F, {{1, 1, line, 0x8F}}) && v.col() == (int)line.size() + 1 &&
                   v.row() == 1;
        };
        ASSERT_TRUE(t->until(redrawn));
        for (int i = 1; i <= suspends; i++) {
            SCOPED_TRACE(testing::Message() << "suspend " << i);
            suspendinshell(*t, redrawn);
            if (HasFatalFailure())
                return;
            if (line.size() < 19) { // what the program's buffer holds
                line += (char)('a' + i);
                typebyhand(*t, line.substr(line.size() - 1));
                ASSERT_TRUE(t->until(redrawn)) << "the line goes on";
            }
        }
        typebyhand(*t, "\r");
        endinshell(*t, 1); // the program unpacked nothing
    }
}

TEST_F(Screens, SuspendInAShellWhileADOSProgramWaitsForAKey) {
    std::string image = fx::Tree::slurp(std::string(DOS_PROGRAMS_DIR) + "/scr_keys.com");
    ASSERT_FALSE(image.empty());
    inst.write("c/INST/zedezur.exe", image); // prints "none", then keys until Esc
    for (bool wrapped : {true, false}) {
        SCOPED_TRACE(wrapped ? "through a script" : "started by the shell");
        auto t = shell(*this, wrapped);
        ASSERT_TRUE(t->until(atprompt));
        typebyhand(*t, "d\r");
        std::string shown = "none";
        auto redrawn = [&](const term::Screen &v) {
            return same(v, 0x8F, {{1, 1, shown, 0x8F}}) && v.col() == (int)shown.size() + 1 &&
                   v.row() == 1;
        };
        ASSERT_TRUE(t->until(redrawn));
        for (int i = 1; i <= suspends; i++) {
            SCOPED_TRACE(testing::Message() << "suspend " << i);
            suspendinshell(*t, redrawn);
            if (HasFatalFailure())
                return;
            if (i % 5 == 0) { // the program goes on, and never saw the suspend key
                typebyhand(*t, "a");
                shown += " 1E61";
                ASSERT_TRUE(t->until(redrawn));
            }
        }
        typebyhand(*t, "\x1b");
        endinshell(*t, 1);
    }
}

// Ctrl-Z while no one looks at the keyboard stops the job at once: a DOS program that
// computes without a key check is stopped in the middle of its loop, and after fg it goes
// on to the right sum.
TEST_F(Screens, SuspendInAShellWhileADOSProgramComputes) {
    std::string image = fx::Tree::slurp(std::string(DOS_PROGRAMS_DIR) + "/scr_calc.com");
    ASSERT_FALSE(image.empty());
    inst.write("c/INST/zedezur.exe", image); // "go", a few seconds' loop, then its sum
    auto t = shell(*this, false);
    ASSERT_TRUE(t->until(atprompt));
    typebyhand(*t, "d\r");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.text(1) == "go"; }));
    t->type("\x1a");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return rowbelow(v, "Stopped") != 0; }));
    EXPECT_EQ(times(*t, " sum "), 0u) << "stopped while it computes";
    typebyhand(*t, "fg\r");
    auto done = [](const term::Screen &v) { return v.text(1) == "go sum F8000000"; };
    for (int i = 0; i < 6 && !done(t->screen); i++)
        t->until(done);
    ASSERT_TRUE(done(t->screen)) << t->screen.text(1);
    endinshell(*t, 1);
}

// Ctrl-Z during the title's chimes stops the job before the prompt is drawn; after fg the
// prompt comes and takes the answer.
TEST_F(Screens, SuspendInAShellDuringTheTitle) {
    auto t = shell(*this, false);
    ASSERT_TRUE(t->until(titledrawn));
    t->type("\x1a");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return rowbelow(v, "Stopped") != 0; }));
    EXPECT_NE(t->screen.cell(20, 15).text, "Д") << "stopped before the prompt";
    typebyhand(*t, "fg\r");
    ASSERT_TRUE(t->until(atprompt));
    typebyhand(*t, "d\r");
    endinshell(*t, 0);
    EXPECT_TRUE(inst.exists("d/TAVRINK1/kelm0.bi4"));
}

TEST_F(Screens, ASignalLeavesTheTerminalAtItsDefaults) {
    struct Case {
        const char *what;
        int sig;
        std::function<void(term::Session &)> upto; // brings the run to the moment
    };
    const Case cases[] = {
        {"Ctrl-C at the prompt", SIGINT,
         [](term::Session &t) {
             ASSERT_TRUE(t.until(atprompt));
             t.type("\x03");
         }},
        {"SIGTERM at the prompt", SIGTERM,
         [](term::Session &t) {
             ASSERT_TRUE(t.until(atprompt));
             t.signal(SIGTERM);
         }},
        {"SIGHUP at the prompt", SIGHUP,
         [](term::Session &t) {
             ASSERT_TRUE(t.until(atprompt));
             t.signal(SIGHUP);
         }},
        {"SIGTERM during the title", SIGTERM,
         [](term::Session &t) {
             ASSERT_TRUE(t.until(titledrawn));
             t.signal(SIGTERM);
         }},
        {"SIGHUP during the blinking completion", SIGHUP,
         [](term::Session &t) {
             ASSERT_TRUE(t.until(atprompt));
             t.type("d\r");
             ASSERT_TRUE(t.until(messageshown));
             t.signal(SIGHUP);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto t = start();
        c.upto(*t);
        int ws = t->finish();
        ASSERT_TRUE(WIFSIGNALED(ws));
        EXPECT_EQ(WTERMSIG(ws), c.sig);
        expectdefaults(*t);
    }
}

// Ctrl-D on an empty line at the prompt ends the input, as the end of a pipe does: no disk is
// named, so the run ends with its error line and the setup status, nothing installed, the
// terminal given back. After a character it is one of the control keys that put nothing in
// the line.
TEST_F(Screens, CtrlDOnAnEmptyLineEndsTheInput) {
    const struct {
        const char *keys, *disk; // "" for none: the run ended at the prompt
    } cases[] = {{"\x04", ""}, {"d\x04\r", "d"}, {"d\b\x04", ""}};
    for (auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
        fx::Install fresh;
        env[0] = "DOSDRIVES=" + fresh.drives();
        auto t =
            std::make_unique<term::Session>(fx::bindir() + "/zozorozu", fresh.at("c/INST"), env);
        ASSERT_TRUE(t->until(atprompt));
        t->type(c.keys);
        int ws = t->finish();
        ASSERT_TRUE(WIFEXITED(ws));
        bool named = *c.disk != '\0';
        EXPECT_EQ(WEXITSTATUS(ws), named ? 0 : 2);
        for (const char *disk : {"c", "d"})
            EXPECT_EQ(fresh.exists(std::string(disk) + "/TAVRINK1/kelm0.bi4"),
                      named && *disk == *c.disk)
                << disk;
        if (!named) {
            EXPECT_NE(t->output.find("Error : destination disk: end of input"), std::string::npos);
            EXPECT_EQ(fresh.log(), std::vector<std::string>{});
            expectdefaults(*t);
        }
    }
}

// A terminal smaller than the screen gets one line on standard error, once a run however
// often it is resized, and the run goes on. It comes once the terminal is given back, so
// that no drawing paints over it.
TEST_F(Screens, ASmallerTerminalIsSaidOnce) {
    const std::string said = "zozorozu: the screen needs 80 x 25; this terminal has ";
    auto count = [&](const std::string &out) {
        int n = 0;
        for (size_t at = out.find(said); at != std::string::npos; at = out.find(said, at + 1))
            n++;
        return n;
    };
    {
        SCOPED_TRACE("started on 40 x 12");
        auto t = start(40, 12);
        t->type("d\r");
        int ws = t->finish();
        ASSERT_TRUE(WIFEXITED(ws));
        EXPECT_EQ(WEXITSTATUS(ws), 0);
        EXPECT_EQ(count(t->output), 1);
        EXPECT_NE(t->output.find(said + "40 x 12\r\n"), std::string::npos);
        EXPECT_GT(t->output.find(said), t->output.rfind("\x1b[0m"));
        EXPECT_EQ(t->screen.text(1) + t->screen.text(2), said + "40 x 12");
    }
    {
        SCOPED_TRACE("resized to 79 x 30, then 50 x 20, then 100 x 30");
        auto t = start(100, 30);
        ASSERT_TRUE(t->until(atprompt));
        EXPECT_EQ(count(t->output), 0);
        size_t before = t->output.size();
        t->resize(79, 30);
        ASSERT_TRUE(t->until([&](const term::Screen &v) {
            return t->output.size() > before && atprompt(v); // drawn again at that size
        }));
        t->resize(50, 20);
        t->resize(100, 30);
        ASSERT_TRUE(t->until([](const term::Screen &v) { return atprompt(v); }));
        EXPECT_EQ(count(t->output), 0);
        t->type("d\r");
        int ws = t->finish();
        ASSERT_TRUE(WIFEXITED(ws));
        EXPECT_EQ(WEXITSTATUS(ws), 0);
        EXPECT_EQ(count(t->output), 1);
        EXPECT_NE(t->output.find(said + "79 x 30\r\n"), std::string::npos);
        EXPECT_GT(t->output.find(said), t->output.rfind("\x1b[0m"));
        EXPECT_EQ(t->screen.text(1), said + "79 x 30"); // at the start of the cleared screen
    }
}

// A recording's file that cannot be made is a setup error: its one line is all the terminal
// gets.
TEST_F(Screens, AWavFileThatCannotBeMadeIsASetupError) {
    std::replace(env.begin(), env.end(), std::string("DOSSPEAKER=none"),
                 "DOSSPEAKER=wav:" + inst.at("none/tones.wav"));
    auto t = start();
    int ws = t->finish();
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 2);
    EXPECT_EQ(t->output, "zozorozu: DOSSPEAKER: " + inst.at("none/tones.wav") +
                             ": No such file or directory\r\n");
}

// After a signal has ended the run, the shell's prompt comes on a fresh line below the
// screen, not beside the question.
TEST_F(Screens, ASignalLeavesTheCursorOnAFreshLineBelowTheScreen) {
    const struct {
        int sig, cols, rows;
        int row; // where the cursor ends up
    } cases[] = {
        {SIGINT, 80, 25, 25}, {SIGTERM, 80, 25, 25}, {SIGINT, 100, 30, 26}, {SIGTERM, 90, 26, 26}};
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.sig << ", " << c.cols << " x " << c.rows);
        auto t = start(c.cols, c.rows);
        ASSERT_TRUE(t->until(atprompt));
        t->type("d");
        ASSERT_TRUE(t->until([](const term::Screen &v) { return v.cell(38, 15).text == "d"; }));
        if (c.sig == SIGINT)
            t->type("\x03");
        else
            t->signal(c.sig);
        int ws = t->finish();
        ASSERT_TRUE(WIFSIGNALED(ws));
        EXPECT_EQ(WTERMSIG(ws), c.sig);
        expectcursor(t->screen, 1, c.row);
        EXPECT_EQ(t->screen.text(c.row), "");
        if (c.rows == 25) // the screen went up a row for it
            EXPECT_EQ(t->screen.cell(38, 14).text, "d");
        else
            EXPECT_EQ(t->screen.cell(38, 15).text, "d");
    }
}

// While a child runs on the work screen: SIGTERM and SIGHUP end the installer, which leaves
// the terminal sound; Ctrl-C ends the child only, and the run carries on to its end.
TEST_F(Screens, ASignalDuringTheWorkScreen) {
    inst.standin("c/INST/zedezur.exe", "zedezur", "echo unpacking\n/bin/sleep 5\n");
    const struct {
        const char *what;
        int sig; // 0: the installer carries on
        std::function<void(term::Session &)> send;
    } cases[] = {
        {"SIGTERM", SIGTERM, [](term::Session &t) { t.signal(SIGTERM); }},
        {"SIGHUP", SIGHUP, [](term::Session &t) { t.signal(SIGHUP); }},
        {"Ctrl-C", 0, [](term::Session &t) { t.type("\x03"); }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto t = start();
        ASSERT_TRUE(t->until(atprompt));
        t->type("d\r");
        ASSERT_TRUE(t->until([](const term::Screen &v) { return v.text(1) == "unpacking"; }));
        c.send(*t);
        int ws = t->finish();
        if (c.sig) {
            ASSERT_TRUE(WIFSIGNALED(ws));
            EXPECT_EQ(WTERMSIG(ws), c.sig);
        } else {
            ASSERT_TRUE(WIFEXITED(ws));
            EXPECT_EQ(WEXITSTATUS(ws), 1);
            EXPECT_EQ(t->screen.text(1), "Error : C:\\INST\\zedezur.exe: ended by Ctrl-C");
        }
        expectdefaults(*t);
    }
}

} // namespace

namespace {

// A DOS unpacker that took INT 23h and never calls DOS again is ended by a Ctrl-C all the
// same, a second after it, and the run carries on as after any child's Ctrl-C.
TEST_F(Screens, ADosUnpackerThatKeepsCtrlCIsEndedByItAllTheSame) {
    inst.write("c/INST/zedezur.exe",
               fx::Tree::slurp(std::string(DOS_PROGRAMS_DIR) + "/hst_spin.com"));
    auto t = start();
    ASSERT_TRUE(t->until(atprompt));
    t->type("d\r");
    ASSERT_TRUE(t->until([](const term::Screen &v) { return v.text(1) == "ready"; }));
    t->type("\x03");
    int ws = t->finish();
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 1);
    EXPECT_EQ(t->screen.text(1), "Error : C:\\INST\\zedezur.exe: ended by Ctrl-C");
    expectdefaults(*t);
}

} // namespace
