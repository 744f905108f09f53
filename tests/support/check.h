// Test support that reports through GoogleTest: failures found in a forked child, and the
// cells and modes of an emulated terminal checked against DOS's attributes. Apart from the
// fixture, which the fuzz targets link without GoogleTest.
#pragma once

#include "term.h"

#include <functional>
#include <string>
#include <termios.h>

namespace fx {

// The failures of the running test so far.
int failures();

// Runs fn in a forked child, which ends by exit() (the ending's work done, as in any run);
// the child's failures show in its output and fail the test through its exit status.
void inchild(const std::function<void()> &fn);

// Whether a cell shows text in DOS attribute attr: colours, and blink where a glyph shows.
bool shows(const term::Cell &c, int attr, const std::string &text = " ");

// The cell as it shows text in attr, each difference a failure naming where.
void expectattr(const term::Cell &c, int attr, const std::string &text = " ",
                const std::string &where = "");
void expectcell(const term::Screen &s, int col, int row, int attr, const std::string &text = " ");
void expectcursor(const term::Screen &s, int col, int row);

// The terminal's mode as the program in it left it.
termios mode(const term::Session &t);

} // namespace fx
