// A DOS program's console through dosrun: what it writes to standard error, and the one
// keyboard its reads and the installer's share, in a real pseudo-terminal read back through
// libvterm or through pipes.

#include "dosterm.h"

#include <gtest/gtest.h>

namespace {

// ---- Standard error ----------------------------------------------------------------------------

const char hostilebytes[] = "A\x1b]0;pwned\x1b\\\x1b[31mred\x1b[0m";

// On the terminal, handle 2 goes through the console's cells: ESC is its PC glyph, and
// neither the title nor the colour reaches the terminal.
TEST(DosStderr, OnTheTerminalControlSequencesShowAsGlyphs) {
    auto s = dt::pty({"hostile_stderr.com"});
    EXPECT_EQ(dt::exitcode(*s), 0);
    EXPECT_EQ(s->screen.text(1), "A←]0;pwned←\\←[31mred←[0m");
    EXPECT_EQ(s->output.find("\x1b]0;"), std::string::npos);
    EXPECT_EQ(s->output.find("\x1b[31m"), std::string::npos);
    for (int col = 1; col <= 24; col++)
        EXPECT_EQ(s->screen.cell(col, 1).fg, s->screen.cell(1, 1).fg) << "column " << col;
}

// Not a terminal: the bytes as they are.
TEST(DosStderr, IntoAFileTheBytesAsTheyAre) {
    dt::Ran r = dt::piped({"hostile_stderr.com"}, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, hostilebytes);
}

} // namespace
