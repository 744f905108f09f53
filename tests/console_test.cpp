// The console's operations rendered into a real pseudo-terminal and read back through a
// terminal emulator.

#include "screen/charset.h"
#include "screen/console.h"
#include "dos.h"
#include "term.h"

#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <termios.h>
#include <unistd.h>

namespace {

// The console attached to a fresh pseudo-terminal of 80 x 25.
class Console : public testing::Test {
  protected:
    void SetUp() override {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        attach("UTF-8");
    }
    void TearDown() override {
        dos::host::attachconsole(-1, 80, 25, "UTF-8");
        ::close(master);
        ::close(slave);
    }

    void attach(const char *codeset) {
        dos::host::attachconsole(slave, 80, 25, codeset);
    }

    // Everything written to the terminal so far, fed into the screen as well.
    const std::string &output() {
        std::string mark = "\x1b]0;" + std::to_string(++marks) + "\x07"; // a title: no cell
        EXPECT_EQ(::write(slave, mark.data(), mark.size()), (ssize_t)mark.size());
        while (stream.size() < mark.size() ||
               stream.compare(stream.size() - mark.size(), mark.size(), mark) != 0) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                break;
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            screen->feed(std::string(buf, n));
            stream.append(buf, n);
        }
        return stream;
    }

    term::Screen &shown() {
        output();
        return *screen;
    }

    // What a program writes to the terminal behind the console's back, as a child does.
    void child(const std::string &text) {
        ASSERT_EQ(::write(slave, text.data(), text.size()), (ssize_t)text.size());
    }

    int master = -1, slave = -1;
    int marks = 0;
    std::string stream;
    std::unique_ptr<term::Screen> screen = std::make_unique<term::Screen>(80, 25);
};

void expectattr(const term::Cell &c, int attr, const std::string &text = " ") {
    EXPECT_EQ(c.text, text);
    EXPECT_EQ(c.fg, term::sgr(attr & 15)) << "foreground of attribute " << attr;
    EXPECT_EQ(c.bg, term::sgr((attr >> 4) & 7)) << "background of attribute " << attr;
    EXPECT_EQ(c.blink, (attr & 0x80) != 0) << "blink of attribute " << attr;
}

void expectcursor(const term::Screen &s, int col, int row) {
    EXPECT_EQ(s.col(), col);
    EXPECT_EQ(s.row(), row);
}

// ---- The working attribute ----------------------------------------------------------------

struct Step {
    bool background; // textbackground, else textcolor
    int colour;
};

struct Rule {
    const char *what;
    std::vector<Step> steps;
    int attr;
};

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
        child("Z");
        expectattr(shown().cell(5, 3), r.attr, "Z");
        // And the console draws and clears in it.
        dos::gotoxy(10, 4);
        dos::cprintf("Q");
        dos::clreol();
        expectattr(shown().cell(10, 4), r.attr, "Q");
        expectattr(screen->cell(11, 4), r.attr);
        expectattr(screen->cell(80, 4), r.attr);
    }
}

// ---- Clearing -----------------------------------------------------------------------------

// The output with every erase, insert and delete sequence taken out: what a terminal without
// background-colour erase would get right.
std::string withouterase(const std::string &s) {
    return std::regex_replace(s, std::regex("\x1b\\[[0-9;]*[JKX@LMP]"), "");
}

TEST_F(Console, ClrscrPaintsEveryCellInTheWorkingAttribute) {
    dos::gotoxy(30, 7);
    dos::cprintf("old text");
    dos::textcolor(14);
    dos::textbackground(1);
    dos::clrscr();
    term::Screen &s = shown();
    term::Screen plain(80, 25);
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
    EXPECT_EQ(s.text(3), "abcd");
    expectattr(s.cell(4, 3), 0x0F, "d");
    term::Screen plain(80, 25);
    plain.feed(withouterase(stream));
    for (int col = 5; col <= 80; col++) {
        expectattr(s.cell(col, 3), 0x70);
        expectattr(plain.cell(col, 3), 0x70);
    }
    expectattr(s.cell(1, 4), 0x0F);
    expectcursor(s, 5, 3);
}

// ---- The cursor ---------------------------------------------------------------------------

TEST_F(Console, GotoxyOutsideTheScreenLeavesTheCursor) {
    const int outside[][2] = {{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}, {200, 300}};
    for (auto &p : outside) {
        SCOPED_TRACE(testing::Message() << "gotoxy(" << p[0] << ", " << p[1] << ")");
        dos::gotoxy(12, 6);
        dos::gotoxy(p[0], p[1]);
        expectcursor(shown(), 12, 6);
    }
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
    dos::cprintf("Q");
    EXPECT_EQ(shown().cell(80, 24).text, "Q");
    EXPECT_EQ(screen->text(25), "");
    expectattr(screen->cell(1, 25), 0x2E);
    expectcursor(*screen, 1, 25);
}

TEST_F(Console, TheScreenIsTheTerminalsSize) {
    screen = std::make_unique<term::Screen>(40, 10);
    dos::host::attachconsole(slave, 40, 10, "UTF-8");
    dos::textcolor(14);
    dos::textbackground(1);
    dos::clrscr();
    dos::gotoxy(41, 2); // outside a screen of 40 columns
    dos::cprintf("0123456789");
    term::Screen &s = shown();
    EXPECT_EQ(s.text(1), "0123456789");
    for (int row = 2; row <= 10; row++)
        EXPECT_EQ(s.text(row), "") << "row " << row;
    expectattr(s.cell(40, 10), 0x1E);
    dos::gotoxy(38, 10);
    dos::cprintf("abc"); // up to the last cell of the screen, which scrolls it
    EXPECT_EQ(shown().text(9), std::string(37, ' ') + "abc");
    EXPECT_EQ(s.text(10), "");
    expectattr(s.cell(40, 10), 0x1E);
    expectcursor(s, 1, 10);
}

// ---- Character sets -----------------------------------------------------------------------

TEST_F(Console, Cp866TextsShowInTheTerminalsCharacterSet) {
    struct Case {
        const char *codeset;
        const char *text; // CP866
        const char *shown;
    };
    const Case cases[] = {
        {"UTF-8", "\x83\x85\x8b\x8c\x80\x90 TAVRINK", "ГЕЛМАР TAVRINK"},
        {"UTF-8", "\xa7\xa0\xa2\xa5p\xe8\xa5\xad\xa0", "завеpшена"},
        {"UTF-8", "\xc9\xcd\xbb \xff\xe0", "╔═╗ \u00a0р"},
        {"KOI8-R", "\x83\xc9\xe0 A", "\xe7\xa5\xd2 A"},
        {"ISO-8859-1", "\x83\xff!", "?\xa0!"},
        {"ANSI_X3.4-1968", "\x84\xa8\xe1\xaa : 1.0", "???? : 1.0"},
        {"UTF-8",
         "a\x07"
         "b\x1b"
         "c\x7f",
         "a?b?c?"}, // control bytes would steer the terminal
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.codeset << ": " << c.shown);
        attach(c.codeset);
        dos::gotoxy(3, 2);
        dos::cprintf("%s", c.text);
        std::string out = output();
        EXPECT_NE(out.find(std::string("\x1b[2;3H") + c.shown), std::string::npos);
        stream.clear();
    }
}

TEST_F(Console, EachByteIsOneCell) {
    dos::gotoxy(70, 5);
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
        EXPECT_EQ(dos::host::localecodeset(), c.codeset);
    }
    ::unsetenv("LC_ALL");
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

} // namespace
