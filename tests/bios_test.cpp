// The BIOS side of the DOS machine, through genuine DOS programs (tests/dos/scr_*.asm) run
// as the installer runs its tools: video memory, INT 10h and INT 16h in a real
// pseudo-terminal read back through libvterm, and the speaker's ports in a WAV recording.

#include "fixture.h"
#include "support/check.h"
#include "support/dosprog.h"
#include "term.h"
#include "tonescan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// program on disk C of the test programs in a terminal of cols x rows.
std::unique_ptr<term::Session> run(const std::string &program, int cols = 80, int rows = 25) {
    dp::Run r{{program}};
    r.in = dp::In::terminal;
    r.cols = cols;
    r.rows = rows;
    return dp::pty(r);
}

using fx::expectcell;

void expecttext(const term::Screen &s, int col, int row, int attr, const std::string &text) {
    for (auto &ch : term::cells(text))
        expectcell(s, col++, row, attr, ch);
}

int exitcode(term::Session &t) {
    int ws = t.finish();
    EXPECT_TRUE(WIFEXITED(ws)) << "ended by signal " << WTERMSIG(ws);
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

// ---- Video ---------------------------------------------------------------------------------

// What the program writes into video memory shows, on any terminal as far as it fits; and
// it reads there what the screen holds.
TEST(BiosVideo, MemoryAtB800IsTheScreen) {
    const int sizes[][2] = {{80, 25}, {100, 30}, {40, 12}};
    for (auto &size : sizes) {
        int cols = size[0], rows = size[1];
        SCOPED_TRACE(testing::Message() << cols << " x " << rows);
        auto t = run("scr_vram.com", cols, rows);
        EXPECT_EQ(exitcode(*t), 0) << "1: the screen read wrong, 2: a cell did not read back, "
                                      "3: a port without a device did not read FFh";
        term::Screen &s = t->screen;
        if (cols >= 80) // on a smaller one, the line that says so after the run is at the cursor
            expecttext(s, 1, 1, 0x1E, "VRAM");
        else
            EXPECT_EQ(s.text(1) + s.text(2),
                      "zozorozu: the screen needs 80 x 25; this terminal has 40 x 12");
        for (int col = 1; col <= 80 && col <= cols; col++)
            expectcell(s, col, 5, 0x4F, "X");
        EXPECT_EQ(s.text(6), "") << "never wrapped";
        if (rows >= 25)
            expectcell(s, 80, 25, 0x8A, "*");
    }
}

// Every width of access and the string instructions write the screen and read it back,
// a stack may lie in video memory, and a word may cross the end of the shown page.
TEST(BiosVideo, EveryWidthAndStringInstructionReachesTheScreen) {
    auto t = run("scr_access.com");
    EXPECT_EQ(exitcode(*t), 0) << "the number of the read-back check that failed";
    term::Screen &s = t->screen;
    expecttext(s, 1, 1, 0x2F, "MOVSW");
    expecttext(s, 1, 2, 0x1E, "BYTE");
    expecttext(s, 1, 3, 0x4F, "DW");
    for (int col = 1; col <= 80; col++)
        expectcell(s, col, 4, 0x71, "q");
}

// On a terminal larger than the screen, over what it showed before: the program's screen is
// all there is, its cells and the rest of the terminal in blanks, as the installer's screens
// leave it.
TEST(BiosVideo, OnALargerTerminalTheEarlierTextGoes) {
    const std::string earlier =
        "i=0; while [ $i -lt 43 ]; do printf '%0132d' 0; i=$((i+1)); done; ";
    term::Session t("/bin/sh", dp::programs, dp::environment(), 132, 43,
                    {"-c", earlier + "exec '" + dp::dosrun + "' scr_vram.com"});
    EXPECT_EQ(exitcode(t), 0);
    term::Screen &s = t.screen;
    expecttext(s, 1, 1, 0x1E, "VRAM");
    for (int row = 1; row <= 43; row++)
        for (int col = row == 1 ? 5 : 1; col <= 132; col++) {
            if (row == 5 && col <= 80)
                continue; // the program's row of X
            if (row == 25 && col == 80)
                continue; // and its last cell
            expectcell(s, col, row, 0x07);
            if (::testing::Test::HasFailure())
                return;
        }
}

// A program that computes after writing video memory, calling nothing, still has its cell
// shown while it runs (also at row 50, past video memory's first 4 KiB): the sync of the
// 20 ms slice comes from the engine's own hooks, also when the code it computes in was
// translated before the write.
TEST(BiosVideo, DirectWritesShowWhileTheProgramRuns) {
    const struct {
        const char *program, *tail;
        int row; // of the 'A', on a terminal of as many rows as the screen has
    } cases[] = {{"scr_busy.com", "", 2}, {"scr_late.com", "", 2}, {"scr_busy.com", "50", 50}};
    for (auto &c : cases) {
        std::vector<std::string> args{c.program};
        if (*c.tail)
            args.push_back(c.tail);
        dp::Run r{args};
        r.in = dp::In::terminal;
        r.rows = std::max(c.row, 25);
        auto t = dp::pty(r);
        const char *program = c.program;
        int row = c.row;
        ASSERT_TRUE(t->until([row](const term::Screen &s) { return s.cell(1, row).text == "A"; }))
            << program << " " << c.tail;
        EXPECT_EQ(t->screen.cell(1, 1).text, " ") << program << ": shown only at the end";
        EXPECT_EQ(exitcode(*t), 0) << program;
        expectcell(t->screen, 1, 1, 0x1E, "B");
    }
}

TEST(BiosVideo, Int10hTeletypeCursorCharactersScrollingAndStrings) {
    auto t = run("scr_tty.com");
    EXPECT_EQ(exitcode(*t), 0) << "the number of the check that failed";
    term::Screen &s = t->screen;
    EXPECT_EQ(s.text(1), "Hello");
    EXPECT_EQ(s.text(2), "World");
    fx::expectcell(s, 1, 2, 0x07, "W"); // mode 3 cleared in light grey on black
    expecttext(s, 11, 4, 0x2F, "ZZZ");
    EXPECT_EQ(s.text(11), "1"); // rows 11-13 up by one
    EXPECT_EQ(s.text(12), "2");
    EXPECT_EQ(s.text(13), "");
    fx::expectcell(s, 1, 13, 0x4E, " ");
    fx::expectcell(s, 80, 13, 0x4E, " ");
    EXPECT_EQ(s.text(21), ""); // rows 21-22 down by one
    fx::expectcell(s, 40, 21, 0x1F, " ");
    EXPECT_EQ(s.text(22), "a");
    EXPECT_EQ(s.text(23), "");
    fx::expectcell(s, 5, 17, 0x1F, "A"); // a string with its own attributes
    fx::expectcell(s, 6, 17, 0x2E, "b");
    fx::expectcell(s, 7, 17, 0x4F, "C");
    expecttext(s, 61, 17, 0x3E, "ing");
    EXPECT_EQ(s.col(), 1);
    EXPECT_EQ(s.row(), 24);
}

// A window reaching below row 25 scrolls the screen's rows only, the last one blank in the
// given attribute; column 80 is on the screen, for the cursor and for teletype, which goes
// on at the start of the next row.
TEST(BiosVideo, TheScreensLastRowAndColumn) {
    auto t = run("scr_edge.com");
    EXPECT_EQ(exitcode(*t), 0);
    term::Screen &s = t->screen;
    expectcell(s, 1, 24, 0x2F, "Q");
    expectcell(s, 80, 24, 0x2F, "Q");
    expectcell(s, 1, 25, 0x1F, " ");
    expectcell(s, 80, 25, 0x1F, " ");
    expectcell(s, 80, 6, 0x1E, "E");
    EXPECT_EQ(s.text(8), std::string(79, ' ') + "X");
    EXPECT_EQ(s.text(9), "Y");
}

// A 40-column mode shows its 40 x 25 cells at the left of the screen, video memory and
// teletype at 40 a row, the rest of each row blank.
TEST(BiosVideo, A40ColumnModeAtTheLeftOfTheScreen) {
    auto t = run("scr_narrow.com");
    EXPECT_EQ(exitcode(*t), 0) << "1: the data area or 10h/0Fh did not say 40 columns";
    term::Screen &s = t->screen;
    EXPECT_EQ(s.text(1), "Forty");
    expectcell(s, 1, 2, 0x1E, "R");
    EXPECT_EQ(s.text(2), "R");
    EXPECT_EQ(s.text(3), std::string(39, ' ') + "A");
    EXPECT_EQ(s.text(4), "B");
    EXPECT_EQ(s.text(5), "");
}

// An 8x8 font gives 50 rows: a terminal of 50 rows or more shows them all (a taller one
// scrolls only them), a smaller one its top rows and, after the run, the line that says the
// rows the program asked for. Mode 3 again gives 25 rows, and the rows below them go blank.
TEST(BiosVideo, AnEightDotFontGivesFiftyRows) {
    const std::string expected = "          Fifty";
    for (int rows : {50, 60, 25}) {
        SCOPED_TRACE(testing::Message() << "80 x " << rows);
        auto t = run("scr_rows.com", 80, rows);
        term::Screen &s = t->screen;
        ASSERT_TRUE(t->until([&](const term::Screen &now) {
            return now.text(1) == expected && now.row() == std::min(rows, 50) && now.col() == 1 &&
                   (rows < 50 || now.text(50) == "Last");
        })) << "the exit code says why: "
            << exitcode(*t);
        if (rows >= 50) {
            EXPECT_EQ(s.text(49), "Bottom");
            expecttext(s, 1, 50, 0x1E, "Last");
            expectcell(s, 5, 50, 0x2F, " ");
            expectcell(s, 80, 50, 0x2F, " ");
        }
        t->type("x");
        EXPECT_EQ(exitcode(*t), 0) << "1: 1112h's rows, 2: the cursor at row 50, 3: teletype at "
                                      "the last row, 4: mode 3's 25 rows, 5: 1111h's 28, 6: 43";
        if (rows >= 50) {
            EXPECT_EQ(s.text(1), "Back");
            for (int row = 26; row <= rows; row++)
                EXPECT_EQ(s.text(row), "") << "row " << row;
            expectcell(s, 1, 50, 0x07, " ");
        } else { // the line for a small terminal after it, on a row of its own
            EXPECT_EQ(s.text(1), "Back");
            EXPECT_EQ(s.text(2), "zozorozu: the screen needs 80 x 50; this terminal has 80 x 25");
        }
    }
}

// Mode 7: the monochrome adapter's video memory at B000h is the screen while it lasts.
TEST(BiosVideo, TheMonochromeModeAtB000) {
    auto t = run("scr_mono.com");
    EXPECT_EQ(exitcode(*t), 0) << "1: the data area or 10h/0Fh did not say mode 7, 2: 08h did "
                                  "not read what video memory holds";
    EXPECT_EQ(t->screen.text(1), "Mono");
    expectcell(t->screen, 1, 2, 0x0F, "L");
    EXPECT_EQ(t->screen.text(2), "Late");
}

TEST(BiosVideo, ABoxOfCp866LineCharacters) {
    auto t = run("scr_box.com");
    EXPECT_EQ(exitcode(*t), 0);
    const char *box[] = {"╔══════════╗", "║┌──┬──┐   ║", "║└──┴──┘   ║", "║░▒▓█▄▀▌▐■ ║",
                         "╚══════════╝"};
    for (int i = 0; i < 5; i++)
        expecttext(t->screen, 5, 3 + i, 0x1F, box[i]);
    EXPECT_EQ(t->screen.row(), 9);
}

// ---- Keyboard ------------------------------------------------------------------------------

TEST(BiosKeys, Int16hGivesTheKeysATerminalSendsAsScanCodes) {
    auto t = run("scr_keys.com");
    ASSERT_TRUE(t->until([](const term::Screen &s) { return s.text(1) == "none"; }));
    struct Key {
        const char *name, *sends, *gives;
    };
    const Key keys[] = {
        {"a", "a", "1E61"},
        {"Shift-A", "A", "1E41"},
        {"Enter", "\r", "1C0D"},
        {"Backspace", "\x7f", "0E08"},
        {"Tab", "\t", "0F09"},
        {"Ctrl-B", "\x02", "3002"},
        {"Up", "\x1b[A", "4800"},
        {"Down", "\x1b[B", "5000"},
        {"Right", "\x1b[C", "4D00"},
        {"Left", "\x1b[D", "4B00"},
        {"Home", "\x1b[H", "4700"},
        {"End", "\x1bOF", "4F00"},
        {"Insert", "\x1b[2~", "5200"},
        {"Delete", "\x1b[3~", "5300"},
        {"Page Up", "\x1b[5~", "4900"},
        {"Page Down", "\x1b[6~", "5100"},
        {"F1", "\x1bOP", "3B00"},
        {"F4", "\x1bOS", "3E00"},
        {"F5", "\x1b[15~", "3F00"},
        {"F10", "\x1b[21~", "4400"},
        {"F12", "\x1b[24~", "8600"},
        {"F1 (Linux)", "\x1b[[A", "3B00"},
        {"Ctrl-Up", "\x1b[1;5A", "4800"},
        {"Cyrillic zhe", "ж", "00A6"},
        {"a box corner", "╔", "00C9"},
        {"the Euro sign, which CP866 lacks: no key", "\xe2\x82\xac", ""},
    };
    // The first two rows as they stand, blanks at the end included.
    auto rows = [](const term::Screen &s) {
        return (s.text(1) + std::string(80, ' ')).substr(0, 80) + s.text(2);
    };
    std::string want = "none ";
    for (const Key &k : keys) {
        SCOPED_TRACE(k.name);
        t->type(k.sends);
        if (*k.gives)
            want += std::string(k.gives) + " ";
        ASSERT_TRUE(t->until([&](const term::Screen &s) {
            return rows(s).substr(0, want.size() - 1) == want.substr(0, want.size() - 1);
        }));
    }
    t->type("\x1b"); // Esc alone ends it
    EXPECT_EQ(exitcode(*t), 0);
    EXPECT_EQ(rows(t->screen), want + "011B s00");
}

// Ctrl-C while a program waits for a key ends it, as any Ctrl-C while it runs.
TEST(BiosKeys, CtrlCWhileWaitingEndsTheProgram) {
    auto t = run("scr_keys.com");
    ASSERT_TRUE(t->until([](const term::Screen &s) { return s.text(1) == "none"; }));
    t->type("a");
    ASSERT_TRUE(t->until([](const term::Screen &s) {
        return s.text(1) == "none 1E61" && s.col() == 11; // waiting again, after the blank
    }));
    t->type("\x03");
    EXPECT_EQ(exitcode(*t), 201); // dosrun: ended by Ctrl-C, type 1
    EXPECT_EQ(t->screen.text(1).substr(0, 10), "none 1E61 ");
}

// A program that took INT 23h gets Ctrl-C as the key the BIOS makes of it, once.
TEST(BiosKeys, CtrlCIsAKeyForAProgramThatTookInt23h) {
    auto t = dp::pty({"scr_keys.com", "c"});
    ASSERT_TRUE(t->until([](const term::Screen &s) { return s.text(1) == "none"; }));
    t->type("\x03");
    ASSERT_TRUE(t->until([](const term::Screen &s) { return s.text(1) == "none 2E03"; }));
    t->type("b");
    ASSERT_TRUE(t->until([](const term::Screen &s) { return s.text(1) == "none 2E03 3062"; }));
    t->type("\x1b");
    EXPECT_EQ(exitcode(*t), 0);
    EXPECT_EQ(t->screen.text(1), "none 2E03 3062 011B s00");
}

// keyboard reads from a pipe: the bytes; at their end a program waiting for a key ends
// abnormally with a line that says so.
TEST(BiosKeys, AtTheEndOfInputAWaitingProgramEndsWithAnErrorLine) {
    dp::Ran c =
        dp::run({"scr_keys.com"}, "qa"); // (an ESC from a pipe is the Esc key, which ends it)
    std::string got = c.out + c.err;
    EXPECT_EQ(c.status, 202); // dosrun: ended abnormally, type 2
    EXPECT_NE(got.find("end of input while waiting for a key"), std::string::npos) << got;
}

// ---- Speaker -------------------------------------------------------------------------------

// The BIOS clock ticks at 18.2 Hz and the program counts whole ticks: a tone of four ticks
// lasts from three ticks and a bit to four ticks.
constexpr double tick = 65536.0 / 1193181;
constexpr double within = 0.003; // s, the recording's own resolution and start-up
// s a tone may go on past its last tick on the real clock: the program that ends it may be
// held off that long on a machine with every core busy.
constexpr double heldoff = 0.25;

// The tones of program's run, from a WAV recording of it; w gets the recording.
std::vector<tonescan::Span> tones(const char *program, tonescan::Wav &w) {
    char dir[] = "/tmp/bios_test.XXXXXX";
    std::vector<tonescan::Span> out;
    if (!::mkdtemp(dir))
        return out;
    std::string wav = std::string(dir) + "/speaker.wav";
    dp::Run r{{program}};
    r.env = dp::environment({"DOSSPEAKER=wav:" + wav});
    r.env.erase(r.env.begin() + 1); // the DOSSPEAKER=none
    dp::Ran c = dp::run(r);
    EXPECT_EQ(c.status, 0) << program;
    EXPECT_EQ(tonescan::readwav(wav, w), "");
    for (auto &s : tonescan::spans(w))
        if (s.pitch > 0)
            out.push_back(s);
    std::remove(wav.c_str());
    ::rmdir(dir);
    return out;
}

TEST(BiosSpeaker, TheTimersDivisorThroughThePorts) {
    tonescan::Wav w;
    std::vector<tonescan::Span> tones = ::tones("scr_beep.com", w);
    ASSERT_EQ(tones.size(), 2u);
    const double pitches[] = {1193181.0 / 1193, 1193181.0 / 2386};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(tones[i].pitch, pitches[i], 0.1);
        EXPECT_GT(tones[i].length(), 3 * tick - within);
        EXPECT_LT(tones[i].length(), 4 * tick + heldoff);
    }
    EXPECT_NEAR(tones[1].start, tones[0].end, 0.001) << "one tone goes into the next at once";
    EXPECT_GT(w.samples.size() / (double)w.rate - tones[1].end, 3 * tick - within)
        << "silence at the end";
}

// The speaker sounds only while both of 61h's bits are set: timer 2's gate and the speaker's
// data; either alone is silence.
TEST(BiosSpeaker, OneGateBitAloneIsSilence) {
    tonescan::Wav w;
    std::vector<tonescan::Span> tones = ::tones("scr_gate.com", w);
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_NEAR(tones[0].pitch, 1193181.0 / 1193, 0.1);
    EXPECT_GT(tones[0].start, 7 * tick - within) << "it began with bit 0 or bit 1 alone";
    EXPECT_LT(tones[0].length(), 4 * tick + heldoff);
}

} // namespace
