// The text console (internal to the platform and its tests).
#pragma once

#include <mutex>

namespace dos::host {
class Charset;
}

namespace dos::host {

// DOS's text screen: 80 x 25 cells, each a CP866 byte and an attribute byte, whatever the
// terminal's size. A DOS program's font may give it more rows, up to maxrows.
constexpr int screencols = 80, screenrows = 25, maxrows = 50;

// A 40-column text mode (cols 40) or back to 80: the cells are that many a row, in memory
// as in video memory, shown at the left of the terminal; teletype wraps there. Unbinding
// the cells puts them back at 80 columns.
void conwidth(int cols);

// The cells' rows: 25, or as many (1 to maxrows) as a DOS program's font gives while its
// cells are bound. The rows gained hold what the cells' memory holds there; the terminal shows
// as many as it has. Unbinding the cells puts them back at 25 rows.
void conheight(int rows);

// Renders the console from now on onto fd, a terminal of cols x rows whose character set is
// codeset. Without this the console finds its terminal itself at its first operation.
void attachconsole(int fd, int cols, int rows, const char *codeset);

// Writes bytes at the console's cursor as DOS's teletype does: each byte into a cell keeping
// that cell's attribute, CR to column 1, LF down a row (scrolling at the bottom), BS back a
// column, BEL a beep, TAB to the next multiple of 8; then the terminal shows it.
void conout(const char *bytes, int n);

// The same in the working attribute: the echo of typed input.
void conecho(const char *bytes, int n);

// The cells move into memory (80 x 25 x 2 bytes, as in video memory, or 40 x 25 x 2, or as many
// rows as conheight gave), with what
// they hold, and the console works on them there; returns where they were. conunbind puts them back
// there, with what memory holds then.
unsigned char *conbind(unsigned char *memory);
void conunbind(unsigned char *back);

// Paints the cells that changed since they were last painted (by someone writing them
// directly), and the cursor if it moved. Returns whether any cell was painted.
bool consync();

// The character set the console shows its cells in.
const Charset &concharset();

// The console's cursor, 1-based.
void conat(int &x, int &y);

// Shows or hides the terminal's cursor; it is shown again when the process ends.
void concursor(bool visible);

// The operations made while one lives go to the terminal in one write, at its end.
class Conframe {
  public:
    Conframe();
    ~Conframe();
    Conframe(const Conframe &) = delete;
    Conframe &operator=(const Conframe &) = delete;
};

// The console's turn: while it is held, no operation draws.
std::unique_lock<std::recursive_mutex> holdconsole();

// The terminal's size read again, for the next drawing.
void conresize();

// The whole screen drawn again from its cells.
void conredraw();

// Before the process stops: the terminal's default attributes, and its cursor below the
// screen. keep: a host program draws meanwhile, so its cursor and attributes are kept for
// conaftercontinue to bring back. Nothing when the terminal is another process group's
// already; whether it was done.
bool conbeforestop(bool keep);
void conaftercontinue();

} // namespace dos::host
