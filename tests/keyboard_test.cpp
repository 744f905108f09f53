// Standard input as keys: from a pipe its bytes, shared between cin and the key reads; on a
// real pseudo-terminal key by key without echo, the terminal's own mode back however the
// process ends.

#include "fixture.h"
#include "support/check.h"
#include "term.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs keytool in two settings. Piped runs hand it a whole input at once and compare its whole
// standard output. Terminal runs wait for a sign on the screen or in the output that the tool has
// reached its read, then type or send a signal, and check the output, the way the process ended
// and the terminal's mode after finish().
const std::string keytool = KEYTOOL;

// keytool's standard output for a run with input piped in.
std::string piped(const std::string &mode, int n, const std::string &input) {
    // The whole input is in the pipe and its end written before the tool starts, so that a
    // look without waiting finds exactly what the case gives.
    fx::Child c = fx::spawn({keytool, mode, std::to_string(n)}, "/", {}, "", input);
    // A bad status is recorded without stopping, so the caller still compares the output and a
    // failure shows both.
    EXPECT_EQ(c.status, 0) << mode;
    return c.out;
}

TEST(Keyboard, FromAPipeTheBytesAsTheyAre) {
    struct Case {
        const char *what, *mode;
        // How many keys are read. "mixed" prints one line more, for the character from cin; "peek"
        // ignores it and makes its two reads.
        int n;
        // The input carries its own length, as one case begins with byte 0: built from a plain
        // literal it would be empty.
        std::string input, output;
    };
    // Where n exceeds the bytes left, the reads past them must each give "end": "ab\r\n" with n =
    // 5 gives four bytes and one end. Where it is smaller the rest stays unread, as the y of
    // "d\r\nxy" does: cin takes d, and three keys give 0d, 0a and 78.
    const Case cases[] = {
        {"every byte, CR and LF too", "keys", 5, "ab\r\n", "ready\n61\n62\n0d\n0a\nend\n"},
        {"bytes 0 and 255", "keys", 3, std::string("\0\xff", 2), "ready\n00\nff\nend\n"},
        {"the end stays the end", "keys", 3, "", "ready\nend\nend\nend\n"},
        {"cin takes one character, the keys go on after it", "mixed", 3, "d\r\nxy",
         "64\n0d\n0a\n78\n"},
        {"cin drops the CRs before its character", "mixed", 2, "\r\rQ", "51\nend\nend\n"},
        {"what cin leaves past a long line is still there", "mixed", 2,
         "A" + std::string(300, '.') + "Z", "41\n2e\n2e\n"},
        {"a look finds a waiting byte", "peek", 0, "z", "7a\nend\n"},
        {"a look finds the end", "peek", 0, "", "end\nend\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(piped(c.mode, c.n, c.input), c.output) << c.what;
}

// ---- On a terminal -------------------------------------------------------------------------

std::unique_ptr<term::Session> session(const std::string &mode) {
    // The mode goes in by the environment, as a session passes no arguments. The UTF-8 locale is
    // what lets the line input cases type a Cyrillic letter as its UTF-8 bytes.
    std::vector<std::string> env{"KEYTOOL=" + mode, "LC_ALL=C.UTF-8"};
    fx::carried(env);
    return std::make_unique<term::Session>(keytool, "/", env);
}

// The terminal turns the tool's LF into CR LF. Asking for the line's end too keeps a half-arrived
// line from matching. All output since the start is searched, so a line once said stays said.
bool says(const term::Session &t, const std::string &line) {
    return t.output.find(line + "\r\n") != std::string::npos;
}

// ISIG has to stay on, or a typed Ctrl-C would arrive as byte 03 instead of raising SIGINT.
void expectkeys(const termios &m) {
    EXPECT_FALSE(m.c_lflag & ICANON);
    EXPECT_FALSE(m.c_lflag & ECHO);
    EXPECT_TRUE(m.c_lflag & ISIG);
    // With VMIN at 1 a read returns as soon as one byte is there.
    EXPECT_EQ(m.c_cc[VMIN], 1);
}

// VMIN is left out here because it has no meaning while ICANON is on.
void expectlines(const termios &m) {
    EXPECT_TRUE(m.c_lflag & ICANON);
    EXPECT_TRUE(m.c_lflag & ECHO);
    EXPECT_TRUE(m.c_lflag & ISIG);
}

TEST(Keyboard, OnATerminalKeyByKeyWithoutEcho) {
    auto t = session("keys 3");
    // Typing before "ready" would race with the change of mode, and the terminal could still echo
    // the key.
    ASSERT_TRUE(t->until([&](const term::Screen &) { return says(*t, "ready"); }));
    expectkeys(fx::mode(*t));
    t->type("a");
    ASSERT_TRUE(t->until([&](const term::Screen &) { return says(*t, "61"); }));
    // In line mode 7f would erase a character; here it must come through as a byte. The Esc is
    // last, with nothing after it, and must still be given as a key.
    t->type("\x7f\x1b");
    int ws = t->finish();
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    EXPECT_EQ(t->output, "ready\r\n61\r\n7f\r\n1b\r\n"); // the keys were not echoed
    expectlines(fx::mode(*t));
}

TEST(Keyboard, ALookOnATerminalDoesNotWait) {
    auto t = session("peek");
    // "none" can only be printed if the first read came back with nothing typed; the q then
    // answers the second read, which waits.
    ASSERT_TRUE(t->until([&](const term::Screen &) { return says(*t, "none"); }));
    t->type("q");
    t->finish();
    EXPECT_EQ(t->output, "none\r\n71\r\n");
}

TEST(Keyboard, TheTerminalsModeComesBackHoweverTheProcessEnds) {
    struct Case {
        const char *what;
        int sig;
        // "hold" pauses for ever, so this is what ends it. The two typed keys become signals
        // through the terminal, the other two signals are sent directly.
        std::function<void(term::Session &)> end;
    };
    const Case cases[] = {
        {"Ctrl-C", SIGINT, [](term::Session &t) { t.type("\x03"); }},
        {"Ctrl-\\", SIGQUIT, [](term::Session &t) { t.type("\x1c"); }},
        {"SIGTERM", SIGTERM, [](term::Session &t) { t.signal(SIGTERM); }},
        {"SIGHUP", SIGHUP, [](term::Session &t) { t.signal(SIGHUP); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto t = session("hold");
        ASSERT_TRUE(t->until([&](const term::Screen &) { return says(*t, "ready"); }));
        expectkeys(fx::mode(*t));
        c.end(*t);
        int ws = t->finish();
        // The process must die of the signal itself, not exit with a code; WTERMSIG means
        // something only then.
        ASSERT_TRUE(WIFSIGNALED(ws));
        EXPECT_EQ(WTERMSIG(ws), c.sig);
        expectlines(fx::mode(*t));
    }
}

// ---- Suspend and continue -----------------------------------------------------------------

// keytool as the job of a job control (the suspend tests' job), so that a stop is not lost
// as it would be in a process group that no one could continue.
std::unique_ptr<term::Session> jobsession(const std::string &mode,
                                          const std::vector<std::string> &more = {}) {
    std::vector<std::string> env{"KEYTOOL=" + mode, "LC_ALL=C.UTF-8", "JOB=" + keytool};
    env.insert(env.end(), more.begin(), more.end());
    fx::carried(env);
    return std::make_unique<term::Session>(JOB, "/", env);
}

// The first child of pid's main thread, 0 while it has none.
pid_t childof(pid_t pid) {
    std::string id = std::to_string(pid);
    return std::atoi(fx::Tree::slurp("/proc/" + id + "/task/" + id + "/children").c_str());
}

// The job's process: the job control's one child.
pid_t jobof(const term::Session &t) {
    return childof(t.leader());
}

// Whether sig waits for the process pid.
bool pending(pid_t pid, int sig) {
    std::string status = fx::Tree::slurp("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("ShdPnd:");
    return at != std::string::npos &&
           (std::strtoull(status.c_str() + at + 7, nullptr, 16) >> (sig - 1) & 1);
}

bool eventually(const std::function<bool()> &done) {
    for (int i = 0; i < 10000 && !done(); i++)
        ::usleep(1000);
    return done();
}

// A continue that comes before the suspend has stopped the process: the suspend is over,
// it does not stop it again (no one would continue it).
TEST(Suspend, AContinueBeforeTheStopEndsTheSuspend) {
    fx::Tree fifo;
    ASSERT_EQ(::mkfifo(fifo.at("gate").c_str(), 0600), 0);
    auto t = jobsession("frame", {"KEYTOOL_GATE=" + fifo.at("gate")});
    ASSERT_TRUE(t->until([&](const term::Screen &) { return says(*t, "ready"); }));
    pid_t pid = jobof(*t);
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTSTP);
    ASSERT_TRUE(eventually([&] { return !pending(pid, SIGTSTP); }));
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(eventually([&] { return !pending(pid, SIGCONT); }));
    int gate = ::open(fifo.at("gate").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_EQ(::write(gate, "x", 1), 1); // the console free: the suspend goes on
    ::close(gate);
    auto over = [&](const term::Screen &) { return says(*t, "done") || says(*t, "Stopped"); };
    ASSERT_TRUE(t->until(over));
    EXPECT_FALSE(says(*t, "Stopped"));
    int ws = t->finish();
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
}

// keytool's lend: its host child once it has started (and is no longer the installer).
pid_t lentto(const term::Session &t) {
    pid_t pid = jobof(t), child = 0;
    eventually([&] {
        child = childof(pid);
        return child > 0 &&
               fx::Tree::slurp("/proc/" + std::to_string(child) + "/comm") == "sleep\n";
    });
    return child;
}

// The terminal in the child's mode; then Ctrl-Z, until the job has stopped.
void suspendlent(term::Session &t) {
    termios lent = fx::mode(t);
    expectlines(lent);
    EXPECT_EQ(lent.c_cc[VSUSP], 0x1a) << "the child's suspend character";
    t.type("\x1a");
    ASSERT_TRUE(t.until([&](const term::Screen &) { return says(t, "Stopped"); }));
}

// After the child: the keys held in the installer's own mode, and a key read.
void expectheld(term::Session &t) {
    ASSERT_TRUE(t.until([&](const term::Screen &) { return says(t, "back"); }));
    EXPECT_TRUE(eventually([&] { return !(fx::mode(t).c_lflag & ICANON); }));
    termios m = fx::mode(t);
    expectkeys(m);
    EXPECT_EQ(m.c_cc[VSUSP], _POSIX_VDISABLE) << "the suspend key is the installer's";
    t.type("q");
    ASSERT_TRUE(t.until([&](const term::Screen &) { return says(t, "71"); }));
    int ws = t.finish();
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
}

// Ctrl-Z while a host child has the terminal, in its mode; the child ends while the job is
// stopped. After fg the keys are held again, in the installer's own mode.
TEST(Suspend, AfterFgTheKeyboardIsNoLongerTheChilds) {
    auto t = jobsession("lend");
    ASSERT_TRUE(t->until([&](const term::Screen &) { return says(*t, "ready"); }));
    pid_t child = lentto(*t);
    ASSERT_GT(child, 0);
    ASSERT_NO_FATAL_FAILURE(suspendlent(*t));
    ::kill(child, SIGKILL);
    t->type("\n"); // fg
    expectheld(*t);
}

// The same with the child ending only once the suspend is over: its end alone brings the
// installer's mode back.
TEST(Suspend, AChildThatEndsAfterTheSuspendLeavesTheKeysHeld) {
    fx::Tree fifo;
    ASSERT_EQ(::mkfifo(fifo.at("gate").c_str(), 0600), 0);
    auto t = jobsession("lend", {"KEYTOOL_GATE=" + fifo.at("gate")});
    ASSERT_TRUE(t->until([&](const term::Screen &) { return says(*t, "ready"); }));
    pid_t child = lentto(*t);
    ASSERT_GT(child, 0);
    ASSERT_NO_FATAL_FAILURE(suspendlent(*t));
    t->type("\n"); // fg
    int gate = ::open(fifo.at("gate").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_EQ(::write(gate, "x", 1), 1);
    ::close(gate);
    ASSERT_TRUE(t->until([&](const term::Screen &) { return says(*t, "over"); }));
    EXPECT_TRUE(fx::mode(*t).c_lflag & ICANON) << "the child's mode while it runs";
    ::kill(child, SIGKILL);
    expectheld(*t);
}

// ---- DOS's line input on the console ------------------------------------------------------

struct Typed {
    const char *what;
    std::vector<std::string> keys; // typed one after another, each once the one before shows
    // With several entries in keys, row1 is also what is waited for between them, so it must
    // already be complete after the first entry.
    std::string row1, row2;        // the echo
    std::string line;              // the line read: its length and first bytes
};

TEST(LineInput, EditsAndEchoesAsDOSDoes) {
    const Typed cases[] = {
        {"a line", {"ab\r"}, "ab", "", "len 4: 61 62 0d 0a"},
        {"Enter as LF", {"ab\n"}, "ab", "", "len 4: 61 62 0d 0a"},
        {"backspace",
         {"ab\x7f"
          "c\r"},
         "ac",
         "",
         "len 4: 61 63 0d 0a"},
        {"Ctrl-H", {"ab\bc\r"}, "ac", "", "len 4: 61 63 0d 0a"},
        {"backspace at the start does nothing",
         {"\x7f\x7f"
          "a\r"},
         "a",
         "",
         "len 3: 61 0d 0a"},
        {"arrow and function keys are no characters",
         {"a\x1b[Ab\x1bOPc\x1b[15~\r"},
         "abc",
         "",
         "len 5: 61 62 63 0d 0a"},
        {"other control keys are left out",
         {"a\tb\x01"
          "c\r"},
         "abc",
         "",
         "len 5: 61 62 63 0d 0a"},
        {"Esc starts the line again", {"ab\x1b", "cd\r"}, "ab\\", "cd", "len 4: 63 64 0d 0a"},
        {"a key that comes with a lone Esc is kept",
         {"ab\x1b"
          "cd\r"},
         "ab\\",
         "cd",
         "len 4: 63 64 0d 0a"},
        {"a character of the terminal's set is its CP866 byte",
         {"жd\r"},
         "жd",
         "",
         "len 4: a6 64 0d 0a"},
        {"one the screen cannot show is left out",
         {"a\xe2\x82\xac"
          "b\r"},
         "ab",
         "",
         "len 4: 61 62 0d 0a"},
        {"the line holds 127 characters",
         {std::string(130, 'x') + "\r"},
         std::string(80, 'x'),
         std::string(47, 'x'),
         "len 129: 78 78 78 78 78 78 78 78"},
    };
    for (const Typed &c : cases) {
        SCOPED_TRACE(c.what);
        auto t = session("line");
        ASSERT_TRUE(
            t->until([](const term::Screen &v) { return v.cell(80, 25).bg == term::sgr(1); }));
        for (size_t i = 0; i < c.keys.size(); i++) {
            if (i > 0) {
                ASSERT_TRUE(t->until([&](const term::Screen &v) { return v.text(1) == c.row1; }));
            }
            t->type(c.keys[i]);
        }
        int ws = t->finish();
        EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
        EXPECT_EQ(t->screen.text(1), c.row1);
        EXPECT_EQ(t->screen.text(2), c.row2);
        EXPECT_EQ(t->screen.text(20), c.line);
        term::Cell echo = t->screen.cell(1, 1);
        EXPECT_EQ(echo.fg, term::sgr(14)); // the working attribute
        EXPECT_EQ(echo.bg, term::sgr(1));
        EXPECT_EQ(t->output.find('\a') != std::string::npos,
                  c.line.find("129") != std::string::npos)
            << "a bell for each key past the end of the line, and only then";
        expectlines(fx::mode(*t));
    }
}

} // namespace
