// A DOS program's console through dosrun: what it writes to standard error, and the one
// keyboard its reads and the installer's share, in a real pseudo-terminal read back through
// libvterm or through pipes.

#include "support/dosprog.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// ---- Standard error ----------------------------------------------------------------------------

const char hostilebytes[] = "A\x1b]0;pwned\x1b\\\x1b[31mred\x1b[0m";

// On the terminal, handle 2 goes through the console's cells: ESC is its PC glyph, and
// neither the title nor the colour reaches the terminal.
TEST(DosStderr, OnTheTerminalControlSequencesShowAsGlyphs) {
    auto s = dp::pty({"hst_stderr.com"});
    EXPECT_EQ(dp::exitcode(*s), 0);
    EXPECT_EQ(s->screen.text(1), "A←]0;pwned←\\←[31mred←[0m");
    EXPECT_EQ(s->output.find("\x1b]0;"), std::string::npos);
    EXPECT_EQ(s->output.find("\x1b[31m"), std::string::npos);
    for (int col = 1; col <= 24; col++)
        EXPECT_EQ(s->screen.cell(col, 1).fg, s->screen.cell(1, 1).fg) << "column " << col;
}

// Not a terminal: the bytes as they are.
TEST(DosStderr, IntoAFileTheBytesAsTheyAre) {
    dp::Ran r = dp::run({"hst_stderr.com"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, hostilebytes);
}

// ---- Standard output ---------------------------------------------------------------------------

// core_out.com's standard error: handle 1 a file of disk C not yet written, then written; a
// read of it refused (5); its own line on handle 2.
const char redirectedinfo[] = "0042 0005 0002 err";

// A file or a pipe gets handle 1's bytes and the character calls' as they are; INT 29h and
// the BIOS's teletype stay on the screen, as with DOS's "prog > file".
TEST(DosStdout, IntoAFileOrAPipeTheBytesAsTheyAre) {
    for (dp::Out how : {dp::Out::file, dp::Out::pipe}) {
        SCOPED_TRACE(how == dp::Out::file ? "a file" : "a pipe");
        dp::Run run{{"core_out.com"}};
        run.out = how;
        dp::Ran r = dp::run(run);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "ninebcforty\r\n");
        EXPECT_EQ(r.err, redirectedinfo);
    }
}

// A pipe whose reader has gone takes nothing more, and the program goes on to its end.
TEST(DosStdout, APipeWithoutItsReaderDropsTheBytes) {
    dp::Run run{{"core_out.com"}};
    run.out = dp::Out::gone;
    dp::Ran r = dp::run(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, redirectedinfo);
}

// On the terminal handle 1 is the console device, and every way of writing shows in turn.
TEST(DosStdout, OnTheTerminalAllOfItOnTheScreen) {
    auto s = dp::pty({"core_out.com"});
    EXPECT_EQ(dp::exitcode(*s), 0);
    EXPECT_EQ(s->screen.text(1), "80D3 ninebcforty");
    EXPECT_EQ(s->screen.text(2), "ft80D3 err");
}

} // namespace

namespace {

// ---- Keys --------------------------------------------------------------------------------------

// Whether a row of the screen reads text.
bool shows(const term::Screen &s, const std::string &text) {
    for (int row = 1; row <= s.rows; row++)
        if (s.text(row) == text)
            return true;
    return false;
}

std::string rows(const term::Screen &s) {
    std::string all;
    for (int row = 1; row <= s.rows; row++)
        all += s.text(row) + "|";
    return all;
}

// Lines typed at the terminal for 21h/0Ah and for reads of handle 0: the installer's line
// editing, CP866 from the locale, Ctrl-D at a line's start as DOS's Ctrl-Z.
TEST(DosKeys, LinesTypedAtTheTerminal) {
    struct Case {
        const char *name, *mode, *keys, *report;
    } cases[] = {
        {"Backspace (DEL)", "l",
         "ab\x7f"
         "c\r",
         "0002 61630D"},
        {"Backspace (BS)", "l", "ab\bc\r", "0002 61630D"},
        {"Cyrillic as CP866", "l", "жЖx\r", "0003 A686780D"},
        {"arrows and F1 put nothing", "l", "a\x1b[A\x1b[Db\x1bOP\r", "0002 61620D"},
        {"Esc starts the line again", "l", "ab\x1b\r", "0000 0D"},
        {"Ctrl-D at the start", "l", "\x04", "0001 1A0D"},
        {"Ctrl-D later is nothing", "l", "a\x04\r", "0001 610D"},
        {"19 characters, then the bell", "l", "abcdefghijklmnopqrstu\r",
         "0013 6162636465666768696A6B6C6D6E6F707172730D"},
        {"handle 0: a line and CR LF", "h",
         "ab\x7f"
         "c\r",
         "0004 61630D0A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = dp::pty({"kbd_line.com", c.mode});
        ASSERT_TRUE(dp::keysheld(*s));
        s->type(c.keys);
        EXPECT_TRUE(s->until([&](const term::Screen &sc) { return shows(sc, c.report); }))
            << rows(s->screen);
        if (std::string(c.mode) == "h") {
            s->type("\x04"); // the end of file of a cooked read
            EXPECT_TRUE(s->until([](const term::Screen &sc) { return shows(sc, "0000"); }))
                << rows(s->screen);
        }
        EXPECT_EQ(dp::exitcode(*s), 0) << rows(s->screen);
        bool bell = std::string(c.name).find("bell") != std::string::npos;
        EXPECT_EQ(s->output.find('\a') != std::string::npos, bell);
    }
}

// A key a look (16h/01h) found is still there for DOS's reads (08h); a key without a
// character is 0 and then its scan code for them.
TEST(DosKeys, APeekedKeyIsThereForTheNextRead) {
    struct Case {
        const char *name, *keys, *report;
    } cases[] = {
        {"x", "x", "2D78 0078"},
        {"Up", "\x1b[A", "4800 0000 0048"},
        {"zhe", "ж", "00A6 00A6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = dp::pty({"kbd_peek.com"});
        ASSERT_TRUE(dp::keysheld(*s));
        s->type(c.keys);
        EXPECT_TRUE(s->until([&](const term::Screen &sc) { return shows(sc, c.report); }))
            << rows(s->screen);
        EXPECT_EQ(dp::exitcode(*s), 0) << rows(s->screen);
    }
}

// The BIOS's buffer holds 15 keys: the 16th stuffed is refused with AL=1; the 15 come back in
// order.
TEST(DosKeys, TheBiosBufferHolds15Keys) {
    dp::Ran r = dp::run({"kbd_stuff.com"}, "");
    std::string want = std::string(30, '0') + "01\r\n";
    for (int k = 0x41; k <= 0x4F; k++) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "1E%02X ", k);
        want += hex;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, want);
}

// What a program drew into video memory shows before it waits for a key, by every wait.
TEST(DosKeys, WhatWasDrawnShowsBeforeAKeyWait) {
    for (const char *wait : {"b", "c", "l", "h"}) {
        SCOPED_TRACE(wait);
        auto s = dp::pty({"kbd_draw.com", wait});
        EXPECT_TRUE(s->until([](const term::Screen &sc) { return sc.text(1) == "drawn"; }))
            << rows(s->screen);
        ASSERT_TRUE(dp::keysheld(*s));
        s->type("\r");
        EXPECT_EQ(dp::exitcode(*s), 0) << rows(s->screen);
    }
}

} // namespace
