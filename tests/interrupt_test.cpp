// How a DOS program that waits for what cannot come is ended: the looks for a key at the end
// of the input, and Ctrl-C and SIGQUIT whatever the program does with INT 23h.

#include "fixture.h"
#include "support/dosprog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

const std::string endline = "dosrun: ended with type 2: end of input while waiting for a key\n";

// How long after its second of looks a program may take to be ended, on a loaded machine.
constexpr double slack = 2.0; // s
// What "at once" may take on a loaded machine: well under the second a Ctrl-C may wait.
constexpr double quick = 0.7; // s

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// At the end of the input, a program that does nothing but look for a key is ended after a
// second, with the line of a program that waits with a read.
TEST(EndOfInput, APeekLoopEnds) {
    for (const char *look : {"b", "e", "k", "d", "c"}) {
        SCOPED_TRACE(look);
        dp::Ran r = dp::run({"hst_peek.com", look}, "");
        EXPECT_EQ(r.status, 202);
        EXPECT_EQ(r.err, endline);
        EXPECT_GE(r.seconds, 1.0);
        EXPECT_LT(r.seconds, 1.0 + slack);
    }
}

// The same with the terminal for output: the error line shows on it.
TEST(EndOfInput, APeekLoopEndsWithItsLineOnTheTerminal) {
    auto started = std::chrono::steady_clock::now();
    auto s = dp::pty({"hst_peek.com", "b"}, "");
    EXPECT_EQ(dp::exitcode(*s), 202);
    double took = since(started);
    EXPECT_NE(s->output.find("end of input while waiting for a key"), std::string::npos);
    EXPECT_GE(took, 1.0);
    EXPECT_LT(took, 1.0 + slack);
}

// Keys that are there are found first; one that does more than look is left alone.
TEST(EndOfInput, OnlyLooksAloneAreEnded) {
    dp::Ran keys = dp::run({"kbd_peek.com"}, "x");
    EXPECT_EQ(keys.status, 0);
    EXPECT_EQ(keys.err, "2D78 0078 ");
    dp::Ran flushed = dp::run({"kbd_flush.com"}, "x");
    EXPECT_EQ(flushed.status, 0);
    EXPECT_EQ(flushed.err, "78") << "0Ch drops no byte of a pipe";
    dp::Ran busy = dp::run({"kbd_tick.com"}, "");
    EXPECT_EQ(busy.status, 0) << busy.err;
    EXPECT_EQ(busy.err, "");
}

// ---- Ctrl-C and SIGQUIT ------------------------------------------------------------------------

// The handler's count as video memory shows it (row 2, column 1).
std::function<bool(const term::Screen &)> counted(char n) {
    return [n](const term::Screen &s) { return s.cell(1, 2).text == std::string(1, n); };
}

// Each way a program could keep Ctrl-C from ending it: it ends with type 1, and as soon as
// it should (at once, or a second after a Ctrl-C it left waiting).
TEST(CtrlC, AlwaysEndsTheProgramInTheEnd) {
    struct Case {
        const char *name, *mode;
        bool twice;      // a second Ctrl-C, after the first reached the handler where it can
        bool quit;       // Ctrl-\ instead
        double from, to; // when it ends, in s after the last key, before the slack
    } cases[] = {
        {"no handler", "n", false, false, 0, 0},
        {"a handler, a loop without calls: a second later", "s", false, false, 1, 1},
        {"a handler, a loop without calls, a second Ctrl-C", "s", true, false, 0, 0},
        {"a handler that never calls DOS, a second Ctrl-C", "h", true, false, 0, 0},
        {"SIGQUIT in a loop without calls", "s", false, true, 0, 0},
        {"SIGQUIT while the program idles on DOS", "r", false, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = dp::pty({"hst_ctrlc.com", c.mode});
        ASSERT_TRUE(s->until([](const term::Screen &sc) { return sc.text(1) == "ready"; }));
        ASSERT_TRUE(dp::keysheld(*s));
        if (c.twice) {
            s->type("\x03");
            if (std::string(c.mode) == "h")
                ASSERT_TRUE(s->until(counted('1')));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        auto sent = std::chrono::steady_clock::now();
        s->type(c.quit ? "\x1c" : "\x03");
        int code = dp::exitcode(*s);
        double took = since(sent);
        EXPECT_EQ(code, 201) << s->output;
        EXPECT_GE(took, c.from);
        EXPECT_LT(took, c.to + slack);
        EXPECT_TRUE(c.to > 0 || took < quick) << "at once, not after the second a Ctrl-C may wait";
    }
}

// A handler that returns gets every Ctrl-C, and the program goes on: its own end, code 2.
TEST(CtrlC, AHandlerThatReturnsGetsEachOne) {
    auto s = dp::pty({"hst_ctrlc.com", "r"});
    ASSERT_TRUE(s->until([](const term::Screen &sc) { return sc.text(1) == "ready"; }));
    ASSERT_TRUE(dp::keysheld(*s));
    s->type("\x03");
    ASSERT_TRUE(s->until(counted('1')));
    s->type("\x03");
    EXPECT_EQ(dp::exitcode(*s), 2) << s->output;
}

// A Ctrl-C while the program waits in 08h runs its handler, and the call is made again after
// it: the key typed then is what 08h gives.
TEST(CtrlC, DuringACharacterReadTheCallIsMadeAgain) {
    auto s = dp::pty({"hst_ctrlc.com", "w"});
    ASSERT_TRUE(s->until([](const term::Screen &sc) { return sc.text(1) == "ready"; }));
    ASSERT_TRUE(dp::keysheld(*s));
    s->type("\x03");
    ASSERT_TRUE(s->until(counted('1')));
    s->type("x");
    EXPECT_EQ(dp::exitcode(*s), 1) << s->output;
    EXPECT_EQ(s->screen.text(1), "ready78");
}

// A child ended by a Ctrl-C it kept waiting (stopped from outside the engine) goes back to
// its parent, which goes on exactly: it sees type 1 through 4Dh, its stack and data whole.
TEST(CtrlC, AChildEndedByItGivesItsParentType1) {
    auto s = dp::pty({"core_exec.com", "hst_spin.com"});
    ASSERT_TRUE(s->until([](const term::Screen &sc) { return sc.text(1) == "ready"; }));
    s->type("\x03");
    EXPECT_EQ(dp::exitcode(*s), 0) << s->output;
    EXPECT_EQ(s->screen.text(1), "ready4B00 0000 0100 ok");
}

// ---- Host children ------------------------------------------------------------------------------

// The installer ignores SIGXFSZ (a write past the file size limit fails like a full disk),
// but a host program it starts gets the signal at its default, as it would from a shell.
TEST(HostChild, GetsSigxfszAtItsDefault) {
    fx::Tree t;
    t.write("probe", "#!/bin/sh\ngrep '^SigIgn:' /proc/$$/status >&2\n", 0755);
    dp::Run run{{"probe"}};
    run.dir = t.dir;
    run.env = dp::environment({"PATH=/bin:/usr/bin"});
    run.env[0] = "DOSDRIVES=C=" + t.dir;
    dp::Ran r = dp::run(run);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err.rfind("SigIgn:", 0), 0u) << r.err;
    unsigned long long ignored = std::stoull(r.err.substr(7), nullptr, 16);
    EXPECT_EQ(ignored >> (SIGXFSZ - 1) & 1, 0u) << r.err;
}

} // namespace
