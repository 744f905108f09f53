// The console's operations rendered into a real pseudo-terminal and read back through a
// terminal emulator.

#include "dos.h"
#include "screen/charset.h"
#include "screen/console.h"
#include "support/check.h"
#include "term.h"

#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The console attached to a fresh pseudo-terminal of 80 x 25.
class Console : public testing::Test {
  protected:
    // A failed ASSERT in SetUp makes gtest skip the test body but still run TearDown, so both must
    // cope with descriptors that are still -1.
    void SetUp() override {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        attach("UTF-8");
    }
    void TearDown() override {
        // The console is handed -1 before the slave is closed, so it is not left with a descriptor
        // number that the next test's openpty may be given again.
        dos::host::attachconsole(-1, 80, 25, "UTF-8");
        ::close(master);
        ::close(slave);
    }

    // May be called again within a test: the same slave is attached anew under another character
    // set, and the emulator and the collected stream stay as they are.
    void attach(const char *codeset) {
        dos::host::attachconsole(slave, 80, 25, codeset);
    }

    // Everything written to the terminal so far, fed into the screen as well.
    const std::string &output() {
        // The mark goes in behind everything written before it, and the terminal keeps that order,
        // so once the stream ends in the mark all earlier output has been read. The counter makes
        // each mark new: the first is title 1, the next title 2, and an old one still in the
        // stream cannot end the wait early.
        std::string mark = "\x1b]0;" + std::to_string(++marks) + "\x07"; // a title: no cell
        EXPECT_EQ(::write(slave, mark.data(), mark.size()), (ssize_t)mark.size());
        // The size is tested first because the subtraction is unsigned: with a stream shorter than
        // the mark it would wrap, and compare would throw for a position past the end.
        while (stream.size() < mark.size() ||
               stream.compare(stream.size() - mark.size(), mark.size(), mark) != 0) {
            pollfd p{master, POLLIN, 0};
            // Five seconds without a byte end the wait, so a lost mark lets the test go on with
            // what has arrived instead of hanging.
            if (::poll(&p, 1, 5000) <= 0)
                break;
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            // Reads break at arbitrary bytes, so one escape sequence or UTF-8 character may reach
            // the screen in two calls of feed.
            screen->feed(std::string(buf, n));
            stream.append(buf, n);
        }
        // A reference to the growing stream: a later call appends to it and stream.clear() empties
        // it, so a caller that needs the text to stay put takes a copy.
        return stream;
    }

    // Drains the terminal before handing out the screen. After this call a test may read *screen
    // directly, until the console writes again. The reference dies when a test replaces the screen
    // with one of another size.
    term::Screen &shown() {
        output();
        return *screen;
    }

    // What a program writes to the terminal behind the console's back, as a child does.
    void child(const std::string &text) {
        // A failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_EQ(::write(slave, text.data(), text.size()), (ssize_t)text.size());
    }

    int master = -1, slave = -1;
    // Never reset, not even when a test clears the stream, so no mark repeats within a test.
    int marks = 0;
    // Collects raw bytes since the last clear. Tests that judge a single operation empty it first.
    std::string stream;
    // Its size has to agree with the one given to attachconsole, so tests of other terminal sizes
    // replace it before they attach again.
    std::unique_ptr<term::Screen> screen = std::make_unique<term::Screen>(80, 25);
};

using fx::expectattr;
using fx::expectcursor;

// ---- The working attribute ----------------------------------------------------------------

struct Step {
    bool background; // textbackground, else textcolor
    int colour;
};

// The steps run in order, and attr is the PC attribute byte they must leave: foreground in bits 0
// to 3, background in bits 4 to 6, blink in bit 7. Thus 0x1E is foreground 14 on background 1.
struct Rule {
    const char *what;
    std::vector<Step> steps;
    int attr;
};

// Each rule sets both a foreground and a background, so what the rule before it left behind does
// not matter. In the last one, 143 is 0x8F, and 0xFD & 7 is 5: background 5 goes in as 0x50 beside
// the kept 0x8F and gives 0xDF. In the one before, 0x7A keeps its low four bits, 0xA, and has bit
// 7 clear, which over background 4 gives 0x4A.
const Rule rules[] = {
    {"the blue screen", {{false, 14}, {true, 1}}, 0x1E},
    {"background 15 is light grey, not white",
     {{false, 14}, {true, 1}, {false, 0}, {true, 15}},
     0x70},
    {"textcolor keeps the grey bar", {{false, 0}, {true, 15}, {false, 14}}, 0x7E},
    {"textbackground keeps the yellow", {{false, 0}, {true, 15}, {false, 14}, {true, 1}}, 0x1E},
    {"textcolor 143 keeps its blink bit", {{false, 143}, {true, 0}}, 0x8F},
    {"textbackground keeps the blink", {{true, 3}, {false, 143}, {true, 0}}, 0x8F},
    {"textcolor 15 clears the blink", {{false, 143}, {true, 0}, {false, 15}}, 0x0F},
    {"textcolor ignores bits 4 to 6", {{true, 4}, {false, 0x7A}}, 0x4A},
    {"textbackground takes the low three bits", {{false, 143}, {true, 0xFD}}, 0xDF},
};

TEST_F(Console, AttributeRulesShowInDrawingAndInWhatOthersWrite) {
    for (const Rule &r : rules) {
        SCOPED_TRACE(r.what);
        for (const Step &s : r.steps)
            s.background ? dos::textbackground(s.colour) : dos::textcolor(s.colour);
        // A child's output lands at the cursor in the working attribute.
        dos::gotoxy(5, 3);
        // These bytes bypass the console, so the Z proves that the terminal itself was left with
        // the right cursor and colours. The console does not see the cursor move, hence the gotoxy
        // before the next drawing.
        child("Z");
        expectattr(shown().cell(5, 3), r.attr, "Z");
        // And the console draws and clears in it.
        dos::gotoxy(10, 4);
        dos::cprintf("Q");
        // The Q has moved the cursor to column 11, so columns 11 to 80 are cleared; the checks
        // take the first and the last of them.
        dos::clreol();
        expectattr(shown().cell(10, 4), r.attr, "Q");
        expectattr(screen->cell(11, 4), r.attr);
        expectattr(screen->cell(80, 4), r.attr);
    }
}

// Blink is SGR 5 on the cells that show a glyph only: a terminal that shows blink as a bright
// background would otherwise light up every blank. The blanks keep their background.
TEST_F(Console, BlinkOnlyWhereAGlyphShows) {
    dos::textbackground(1);
    // Adding 128 sets bit 7, the blink bit, above foreground 14; with background 1 the working
    // attribute is 0x9E.
    dos::textcolor(14 + 128);
    dos::clrscr();
    dos::gotoxy(1, 2);
    // Byte 0xFF is a no-break space in CP866: a blank like the space in column 2, though a
    // different character, so it must not blink either.
    dos::cprintf("a b\xff");
    term::Screen &s = shown();
    // The first four are the printed cells; the last two were only ever cleared, under the same
    // blinking attribute.
    const struct {
        int col, row;
        bool blink;
    } cells[] = {{1, 2, true},  {2, 2, false},   {3, 2, true},
                 {4, 2, false}, {40, 10, false}, {80, 25, false}};
    for (auto &c : cells) {
        SCOPED_TRACE(testing::Message() << "column " << c.col << " row " << c.row);
        EXPECT_EQ(s.cell(c.col, c.row).blink, c.blink);
        EXPECT_EQ(s.cell(c.col, c.row).bg, term::sgr(1));
    }
    // Not a blank is sent in blink.
    std::smatch m;
    // A copy, because the match results hold iterators into it. The pattern takes colour sequences
    // whose last parameter is 5 and captures the text up to the next escape; the semicolon before
    // the 5 keeps a background such as 45 from matching. In that text neither a space nor 0xC2,
    // the first UTF-8 byte of the no-break space, may occur.
    std::string out = output();
    for (auto at = out.cbegin();
         std::regex_search(at, out.cend(), m, std::regex("\x1b\\[[0-9;]*;5m([^\x1b]*)"));
         at = m[0].second)
        EXPECT_EQ(m[1].str().find_first_of(" \xc2"), std::string::npos) << m[1].str();
}

// ---- Clearing -----------------------------------------------------------------------------

// The output with every erase, insert and delete sequence taken out: what a terminal without
// background-colour erase would get right.
std::string withouterase(const std::string &s) {
    // The final letters are J and K for erasing in the screen and the row, X for erasing
    // characters, @ and P for inserting and deleting characters, L and M for rows. Text, colours
    // and cursor moves stay in.
    return std::regex_replace(s, std::regex("\x1b\\[[0-9;]*[JKX@LMP]"), "");
}

// Two emulators judge the same bytes: one gets everything, the other a stream without erases. The
// second starts blank and gets its colour only from characters really written, so clrscr cannot
// rely on the erase sequence alone to colour the cells.
TEST_F(Console, ClrscrPaintsEveryCellInTheWorkingAttribute) {
    dos::gotoxy(30, 7);
    dos::cprintf("old text");
    dos::textcolor(14);
    dos::textbackground(1);
    dos::clrscr();
    term::Screen &s = shown();
    term::Screen plain(80, 25);
    // The stream is complete here because shown() has just drained the terminal.
    plain.feed(withouterase(stream));
    for (term::Screen *t : {&s, &plain})
        for (int row = 1; row <= 25; row++)
            for (int col = 1; col <= 80; col++) {
                SCOPED_TRACE(testing::Message() << "column " << col << " row " << row);
                expectattr(t->cell(col, row), 0x1E);
            }
    expectcursor(s, 1, 1);
}

TEST_F(Console, ClreolClearsFromTheCursorToTheRowsEnd) {
    dos::textcolor(15);
    dos::textbackground(0);
    dos::clrscr();
    dos::gotoxy(1, 3);
    dos::cprintf("abcdefgh");
    dos::textcolor(0);
    dos::textbackground(7);
    dos::gotoxy(5, 3);
    dos::clreol();
    term::Screen &s = shown();
    // Column 5, where the cursor stands, is cleared too, so "e" goes and "d" in column 4 is the
    // last letter left.
    EXPECT_EQ(s.text(3), "abcd");
    expectattr(s.cell(4, 3), 0x0F, "d");
    term::Screen plain(80, 25);
    plain.feed(withouterase(stream));
    for (int col = 5; col <= 80; col++) {
        expectattr(s.cell(col, 3), 0x70);
        expectattr(plain.cell(col, 3), 0x70);
    }
    // The row below keeps the colours of the clrscr: the clearing must not run on past column 80.
    expectattr(s.cell(1, 4), 0x0F);
    expectcursor(s, 5, 3);
}

// ---- The cursor ---------------------------------------------------------------------------

TEST_F(Console, GotoxyOutsideTheScreenLeavesTheCursor) {
    const int outside[][2] = {{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}, {200, 300}};
    for (auto &p : outside) {
        SCOPED_TRACE(testing::Message() << "gotoxy(" << p[0] << ", " << p[1] << ")");
        // Puts the cursor on a known cell before each bad call, so a wrong move in one case cannot
        // hide in the next.
        dos::gotoxy(12, 6);
        dos::gotoxy(p[0], p[1]);
        expectcursor(shown(), 12, 6);
    }
    // The opposite corners are valid: coordinates count from 1, and 80 and 25 are included.
    dos::gotoxy(80, 25);
    expectcursor(shown(), 80, 25);
    dos::gotoxy(1, 1);
    expectcursor(shown(), 1, 1);
}

TEST_F(Console, CprintfGoesOnInTheNextRowAfterTheLastColumn) {
    dos::textcolor(14);
    dos::textbackground(1);
    dos::clrscr();
    dos::gotoxy(78, 3);
    // A, B and C fill columns 78 to 80 of row 3; D and E go to columns 1 and 2 of row 4, which
    // leaves the cursor in column 3. The result counts the characters written, across both rows.
    EXPECT_EQ(dos::cprintf("ABCDE"), 5);
    term::Screen &s = shown();
    EXPECT_EQ(s.cell(78, 3).text, "A");
    EXPECT_EQ(s.cell(80, 3).text, "C");
    EXPECT_EQ(s.text(4), "DE");
    expectattr(s.cell(1, 4), 0x1E, "D");
    expectcursor(s, 3, 4);
}

TEST_F(Console, CprintfPastTheLastRowScrollsWithABlankBottomRow) {
    dos::textcolor(15);
    dos::textbackground(0);
    dos::clrscr();
    dos::cprintf("first");
    dos::gotoxy(1, 2);
    dos::cprintf("second");
    dos::textcolor(14);
    dos::textbackground(2);
    dos::gotoxy(79, 25);
    // X and Y fill columns 79 and 80 of row 25. The wrap then scrolls the screen, which lifts them
    // to row 24, drops "first" off the top and puts Z at the start of a new row in the working
    // attribute, 0x2E.
    dos::cprintf("XYZ");
    term::Screen &s = shown();
    EXPECT_EQ(s.text(1), "second");
    EXPECT_EQ(s.cell(79, 24).text, "X");
    EXPECT_EQ(s.cell(80, 24).text, "Y");
    expectattr(s.cell(1, 25), 0x2E, "Z");
    for (int col = 2; col <= 80; col++)
        expectattr(s.cell(col, 25), 0x2E);
    expectcursor(s, 2, 25);

    // The last cell of the screen: the cursor's next cell is past the last row.
    dos::gotoxy(80, 25);
    // The scroll comes as soon as the last cell is filled, not with the next character as on a
    // terminal that delays its wrap.
    dos::cprintf("Q");
    EXPECT_EQ(shown().cell(80, 24).text, "Q");
    EXPECT_EQ(screen->text(25), "");
    expectattr(screen->cell(1, 25), 0x2E);
    expectcursor(*screen, 1, 25);
}

// The 80 x 25 cells on a terminal of any size: the part that fits, from the top left, never
// wrapped; the rest of a larger terminal in the attribute of the last clear.
TEST_F(Console, TheScreenIsEightyByTwentyFiveOnAnyTerminal) {
    const int sizes[][2] = {{100, 30}, {80, 25}, {40, 12}};
    for (auto &size : sizes) {
        int cols = size[0], rows = size[1];
        SCOPED_TRACE(testing::Message() << cols << " x " << rows);
        // The last round ended with everything read, so the new emulator gets only what is sent
        // from the attach onwards. The pseudo-terminal keeps its 80 x 25 from SetUp; the size
        // under test is the one passed to attachconsole.
        screen = std::make_unique<term::Screen>(cols, rows);
        stream.clear();
        dos::host::attachconsole(slave, cols, rows, "UTF-8");
        dos::textcolor(14);
        dos::textbackground(1);
        dos::clrscr();
        dos::gotoxy(35, 3);
        dos::textcolor(0);
        dos::textbackground(7);
        // The digits take columns 35 to 44. On the terminal of 40 columns, 0 to 5 show and 6 to 9
        // are cut off; they must not turn up in row 4.
        dos::cprintf("0123456789"); // across column 40
        dos::gotoxy(79, 11);
        // A and B take columns 79 and 80, C the first column of row 12. On the narrow terminal A
        // and B are out of sight, yet C still shows in its last row.
        dos::cprintf("ABC"); // wraps after the 80th column, not the terminal's last
        term::Screen &s = shown();
        for (int row = 1; row <= rows; row++)
            for (int col = 1; col <= cols; col++) {
                SCOPED_TRACE(testing::Message() << "column " << col << " row " << row);
                std::string ch = " ";
                if (row == 3 && col >= 35 && col < 45)
                    ch = std::string(1, (char)('0' + col - 35));
                else if (row == 11 && col >= 79 && col <= 80)
                    ch = col == 79 ? "A" : "B";
                else if (row == 12 && col == 1)
                    ch = "C";
                bool drawn = ch != " " && col <= 80 && row <= 25;
                // The clear was done in 0x1E before the colours changed, so all but the drawn
                // characters keep it, the margin of the larger terminal included.
                expectattr(s.cell(col, row), drawn ? 0x70 : 0x1E, ch);
            }
        // The cursor after the C, or on the nearest cell the terminal has.
        expectcursor(s, 2, rows < 12 ? rows : 12);
        dos::gotoxy(80, 25);
        // The cursor is held to the terminal's edge in each direction: 80, 25 becomes 40, 12 on
        // the smallest one and stays 80, 25 on the largest.
        expectcursor(shown(), cols < 80 ? cols : 80, rows < 25 ? rows : 25);
        dos::gotoxy(81, 25); // outside the cells, even where the terminal is wider
        expectcursor(shown(), cols < 80 ? cols : 80, rows < 25 ? rows : 25);
    }
}

TEST_F(Console, ScrollingMovesTheCellsOnAnyTerminal) {
    const int sizes[][2] = {{100, 30}, {80, 25}, {40, 12}};
    for (auto &size : sizes) {
        int cols = size[0], rows = size[1];
        SCOPED_TRACE(testing::Message() << cols << " x " << rows);
        screen = std::make_unique<term::Screen>(cols, rows);
        stream.clear();
        dos::host::attachconsole(slave, cols, rows, "UTF-8");
        dos::textcolor(15);
        dos::textbackground(0);
        dos::clrscr();
        for (int row = 1; row <= 25; row++) {
            dos::gotoxy(1, row);
            dos::cprintf("row %d", row);
        }
        dos::textbackground(2);
        dos::gotoxy(80, 25);
        dos::cprintf("!"); // the last cell: the screen scrolls up one row
        term::Screen &s = shown();
        // Each row must show the text of the one below. On the terminal of 12 rows, row 12 must
        // show "row 13", which was printed out of its sight, so the console has to remember cells
        // the terminal never displayed. The first six characters suffice, and they leave out the
        // "!" that ends row 24.
        for (int row = 1; row <= rows && row < 25; row++)
            EXPECT_EQ(s.text(row).substr(0, 6), "row " + std::to_string(row + 1)) << row;
        if (rows >= 25) {
            EXPECT_EQ(s.cell(80, 24).text, "!");
            expectattr(s.cell(1, 25), 0x2F);
            expectattr(s.cell(80, 25), 0x2F);
        }
        // Rows below the 25th must stay empty: the scroll may move only the console's own rows,
        // not the whole terminal.
        for (int row = 26; row <= rows; row++)
            EXPECT_EQ(s.text(row), "") << row;
        if (cols > 80)
            expectattr(s.cell(cols, 25), 0x0F); // beside the cells: the last clear's colour
    }
}

// Each operation sends the cells it changed, not the screen.
TEST_F(Console, AnOperationSendsOnlyWhatItChanged) {
    struct Case {
        const char *what;
        std::function<void()> op;
        size_t most; // bytes
    };
    // The cases run in this order on one console, each starting where the last left the cursor and
    // colours. The limits are far below the 2000 cells of a full redraw.
    const Case cases[] = {
        {"a character", [] { dos::cprintf("X"); }, 40},
        {"a character as teletype", [] { dos::host::conout("X", 1); }, 40},
        {"a line end", [] { dos::host::conout("\r\n", 2); }, 40},
        {"the cursor", [] { dos::gotoxy(5, 5); }, 40},
        {"a colour", [] { dos::textcolor(3); }, 40},
        {"the end of a row from column 71", [] { dos::gotoxy(71, 9), dos::clreol(); }, 80},
    };
    dos::clrscr();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reads what is still on its way before the stream is emptied, so bytes of an earlier
        // operation are not charged to this one.
        output();
        stream.clear();
        c.op();
        // output() adds its own title mark to the stream; it is taken out so that only the
        // console's bytes count.
        std::string sent = std::regex_replace(output(), std::regex("\x1b\\]0;[0-9]+\x07"), "");
        EXPECT_LE(sent.size(), c.most);
    }
}

// Each operation reaches the terminal in one write, and so does a frame of several: seen
// as messages on a socket that keeps each write apart.
TEST(ConsoleWrites, OneWriteAnOperationOrAFrame) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
    dos::host::attachconsole(sv[0], 80, 25, "UTF-8");
    // Counts the waiting messages and uses them up. Each recv takes one whole message, and
    // MSG_DONTWAIT makes it fail instead of waiting when none is left, which ends the loop.
    auto writes = [&] {
        int n = 0;
        char buf[65536];
        while (::recv(sv[1], buf, sizeof buf, MSG_DONTWAIT) > 0)
            n++;
        return n;
    };
    struct Case {
        const char *what;
        std::function<void()> op;
        int writes;
    };
    // The second case makes two calls, so two writes are allowed: one for the gotoxy and one for
    // the text. From column 70 the 100 characters fill 11 cells, then a row of 80, then 9 more, so
    // that single write covers two scrolls.
    const Case cases[] = {
        {"a clear", [] { dos::clrscr(); }, 1},
        {"text across rows and a scroll",
         [] { dos::gotoxy(70, 25), dos::cprintf("%s", std::string(100, 'x').c_str()); }, 2},
        {"teletype with line ends", [] { dos::host::conout("a\r\nb\r\nc\td\a", 10); }, 1},
        {"a frame of several operations",
         [] {
             // Lives until the end of the lambda, so the one write for all four operations must be
             // out when the frame is destroyed, before the count is taken.
             dos::host::Conframe frame;
             dos::gotoxy(3, 3);
             dos::cprintf("abc");
             dos::clreol();
             dos::host::conout("de", 2);
         },
         1},
        {"a redraw", [] { dos::host::conredraw(); }, 1},
    };
    for (const Case &c : cases) {
        // Throws away what the attach or the previous case has sent.
        writes();
        c.op();
        EXPECT_EQ(writes(), c.writes) << c.what;
    }
    dos::host::attachconsole(-1, 80, 25, "UTF-8");
    ::close(sv[0]);
    ::close(sv[1]);
}

// ---- Teletype output ----------------------------------------------------------------------

TEST_F(Console, ConoutWritesAsDOSTeletypeKeepingTheCellsAttributes) {
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::string> rows; // rows 3 and 4 after
        int col, row;                  // the cursor after
    };
    // Tab stops lie at columns 9, 17 and so on. In "a\tb\tc" the a is in column 1, b in 9 and c in
    // 17, which leaves the cursor in 18. A bare LF keeps the column: after "ab" the cursor is in
    // column 3, so "cd" takes columns 3 and 4 of row 4.
    const Case cases[] = {
        {"plain text", "abc", {"abc", ""}, 4, 3},
        {"CR goes to column 1", "abc\rX", {"Xbc", ""}, 2, 3},
        {"LF goes down, not to column 1", "ab\ncd", {"ab", "  cd"}, 5, 4},
        {"CR LF", "ab\r\ncd", {"ab", "cd"}, 3, 4},
        {"BS goes back a column without erasing", "abc\b\bX", {"aXc", ""}, 3, 3},
        {"BS stays in column 1", "\b\bA", {"A", ""}, 2, 3},
        {"TAB goes to the next multiple of 8", "a\tb\tc", {"a       b       c", ""}, 18, 3},
        {"TAB from a tab stop goes a whole stop", "\tx", {"        x", ""}, 10, 3},
        {"BEL changes no cell", "a\ab", {"ab", ""}, 3, 3},
        {"the 80th column wraps",
         std::string(79, '.') + "XY",
         {std::string(79, '.') + "X", "Y"},
         2,
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        for (size_t i = 0; i < c.bytes.size(); i++) {
            if (c.bytes[i] != '\\') {
                bytes += c.bytes[i];
                continue;
            }
            char e = c.bytes[++i];
            bytes += e == 'r' ? '\r' : e == 'n' ? '\n' : e == 'b' ? '\b' : e == 't' ? '\t' : '\a';
        }
        // Row 3 black on cyan, row 4 red on grey; the working attribute yellow on blue.
        dos::textcolor(0);
        dos::textbackground(3);
        dos::gotoxy(1, 3);
        dos::clreol();
        dos::textcolor(4);
        dos::textbackground(7);
        dos::gotoxy(1, 4);
        dos::clreol();
        dos::textcolor(14);
        dos::textbackground(1);
        dos::gotoxy(1, 3);
        // Drops the bytes of earlier cases, so a BEL of theirs cannot be taken for one of this
        // case.
        stream.clear();
        dos::host::conout(bytes.data(), (int)bytes.size());
        term::Screen &s = shown();
        EXPECT_EQ(s.text(3), c.rows[0]);
        EXPECT_EQ(s.text(4), c.rows[1]);
        // Both rows must keep their own backgrounds, 3 and 7, in all 80 cells; the working
        // background, 1, may not appear even where text was written.
        for (int col = 1; col <= 80; col++) {
            EXPECT_EQ(s.cell(col, 3).bg, term::sgr(3)) << col;
            EXPECT_EQ(s.cell(col, 4).bg, term::sgr(7)) << col;
        }
        expectcursor(s, c.col, c.row);
        // The title marks end in a BEL themselves and have to go before the search for a BEL that
        // the console passed on.
        std::string sent = std::regex_replace(stream, std::regex("\x1b\\]0;[0-9]+\x07"), "");
        EXPECT_EQ(sent.find('\a') != std::string::npos, bytes.find('\a') != std::string::npos);
    }
}

// Unlike cprintf, which fills the new bottom row in the working attribute, conout takes the
// attribute already on the screen.
TEST_F(Console, ConoutScrollsAtTheBottomWithTheCellsAttribute) {
    dos::textcolor(15);
    dos::textbackground(4);
    dos::clrscr();
    dos::gotoxy(1, 24);
    dos::cprintf("above");
    dos::gotoxy(1, 25);
    // "last" starts in row 25 and the LF scrolls it to row 24, with "above" going from 24 to 23;
    // "new" then fills the fresh bottom row up to column 3.
    dos::host::conout("last\r\nnew", 9);
    term::Screen &s = shown();
    EXPECT_EQ(s.text(23), "above");
    EXPECT_EQ(s.text(24), "last");
    EXPECT_EQ(s.text(25), "new");
    expectattr(s.cell(80, 25), 0x4F);
    expectcursor(s, 4, 25);
    // The new row's attribute is the cursor's cell's, not the working attribute.
    dos::textbackground(2);
    dos::host::conout("\n", 1);
    EXPECT_EQ(shown().text(24), "new");
    expectattr(screen->cell(1, 25), 0x4F);
}

// ---- Character sets -----------------------------------------------------------------------

TEST_F(Console, Cp866TextsShowInTheTerminalsCharacterSet) {
    struct Case {
        const char *codeset;
        const char *text; // CP866
        // The exact bytes expected in the terminal's own character set, so the KOI8-R and
        // ISO-8859-1 rows are written as hex.
        const char *shown;
    };
    // A character the terminal's set lacks becomes one "?", so the columns still line up. The
    // literals with control bytes are split because a hex escape would swallow a following b, c or
    // d as another digit.
    const Case cases[] = {
        {"UTF-8", "\x83\x85\x8b\x8c\x80\x90 TAVRINK", "ГЕЛМАР TAVRINK"},
        {"UTF-8", "\xa7\xa0\xa2\xa5p\xe8\xa5\xad\xa0", "завеpшена"},
        {"UTF-8", "\xc9\xcd\xbb \xff\xe0", "╔═╗ \u00a0р"},
        {"UTF-8", "\xda\xc4\xc2\xbf\xb3\xc3\xc5\xb4\xc0\xc1\xd9", "┌─┬┐│├┼┤└┴┘"},
        {"UTF-8", "\xd5\xb8\xd6\xb7\xc6\xb5\xc7\xb6\xd4\xbe\xd3\xbd\xcc\xb9\xce",
         "╒╕╓╖╞╡╟╢╘╛╙╜╠╣╬"},
        {"UTF-8", "\xb0\xb1\xb2\xdb\xdc\xdf\xdd\xde\xfe", "░▒▓█▄▀▌▐■"},
        {"KOI8-R", "\x83\xc9\xe0 A", "\xe7\xa5\xd2 A"},
        {"ISO-8859-1", "\x83\xff!", "?\xa0!"},
        {"ANSI_X3.4-1968", "\x84\xa8\xe1\xaa : 1.0", "???? : 1.0"},
        // Control bytes would steer the terminal: they show as the PC's display shows them.
        {"UTF-8",
         "a\x07"
         "b\x1b"
         "c\x7f"
         "d\x10\x11\x18\x19\x01",
         "a•b←c⌂d►◄↑↓☺"},
        {"ISO-8859-1", "\x14\x15\x07", "\xb6\xa7?"},
        {"ANSI_X3.4-1968", "a\x07\x1b\x7f", "a???"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.codeset << ": " << c.shown);
        attach(c.codeset);
        dos::gotoxy(3, 2);
        dos::cprintf("%s", c.text);
        std::string out = output();
        // The sequence names the row first, so gotoxy(3, 2) is sent as 2;3. The text must follow
        // it directly and in one piece, with no colour or cursor sequence in between.
        EXPECT_NE(out.find(std::string("\x1b[2;3H") + c.shown), std::string::npos);
        stream.clear();
    }
}

TEST_F(Console, EachByteIsOneCell) {
    dos::gotoxy(70, 5);
    // Nine letters fill columns 70 to 78, the space 79 and the next letter 80; the remaining eight
    // start row 6 and leave the cursor in column 9. Counting UTF-8 bytes instead, two for each
    // Cyrillic letter, would wrap much too early.
    dos::cprintf("\x93\xe1\xe2\xa0\xad\xae\xa2\xaa\xa0 \xa7\xa0\xa2\xa5p\xe8\xa5\xad\xa0");
    term::Screen &s = shown();
    EXPECT_EQ(s.cell(70, 5).text, "У");
    EXPECT_EQ(s.cell(80, 5).text, "з");
    EXPECT_EQ(s.text(6), "авеpшена");
    expectcursor(s, 9, 6);
}

TEST(Codeset, IsTheLocalesAndLeavesTheProgramInTheCLocale) {
    struct Case {
        const char *lcall;
        const char *codeset;
    };
    const Case cases[] = {
        {"C.UTF-8", "UTF-8"},
        {"C", "ANSI_X3.4-1968"},
        {"xx_XX.NOSUCHSET", "ANSI_X3.4-1968"}, // an unknown locale
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lcall);
        ::setenv("LC_ALL", c.lcall, 1);
        // The environment changes between the cases within one process, so the answer has to
        // follow LC_ALL on each call and cannot be kept from the first.
        EXPECT_EQ(dos::host::localecodeset(), c.codeset);
    }
    ::unsetenv("LC_ALL");
    // With a null locale, setlocale only reports the current one. The "C" shows that looking up
    // the character set has left no locale switched on.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

} // namespace
