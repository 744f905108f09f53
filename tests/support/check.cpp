/*
 * Turns failures in forked children and mismatched terminal cells into GoogleTest failures of the
 * running test. The cell checks split a DOS attribute one way: bits 0 to 3 give the foreground, 4
 * to 6 the background, 7 the blink. shows only answers, while the expect functions report each
 * difference.
 */
#include "support/check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace fx {

int failures() {
    const testing::TestResult *r = testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < r->total_part_count(); i++)
        n += r->GetTestPartResult(i).failed();
    return n;
}

void inchild(const std::function<void()> &fn) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child inherits the failures its parent already had, so only those added by fn may
        // decide its exit status.
        int failed = failures();
        fn();
        std::exit(failures() > failed ? 1 : 0);
    }
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    // Death by a signal fails the test too.
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws;
}

// Blink shows on glyphs only.
bool blinks(int attr, const std::string &text) {
    return (attr & 0x80) != 0 && text != " " && text != "\u00a0";
}

bool shows(const term::Cell &c, int attr, const std::string &text) {
    // For 0x9E the foreground is 14, the background 1, and blink is expected unless the text is a
    // space.
    return c.text == text && c.fg == term::sgr(attr & 15) && c.bg == term::sgr((attr >> 4) & 7) &&
           c.blink == blinks(attr, text);
}

void expectattr(const term::Cell &c, int attr, const std::string &text, const std::string &where) {
    EXPECT_EQ(c.text, text) << where;
    EXPECT_EQ(c.fg, term::sgr(attr & 15)) << where << " foreground of attribute " << attr;
    EXPECT_EQ(c.bg, term::sgr((attr >> 4) & 7)) << where << " background of attribute " << attr;
    EXPECT_EQ(c.blink, blinks(attr, text)) << where << " blink of attribute " << attr;
}

void expectcell(const term::Screen &s, int col, int row, int attr, const std::string &text) {
    expectattr(s.cell(col, row), attr, text,
               "column " + std::to_string(col) + " row " + std::to_string(row));
}

void expectcursor(const term::Screen &s, int col, int row) {
    EXPECT_EQ(s.col(), col);
    EXPECT_EQ(s.row(), row);
}

termios mode(const term::Session &t) {
    termios m{};
    EXPECT_EQ(::tcgetattr(t.terminal(), &m), 0);
    return m;
}

} // namespace fx
