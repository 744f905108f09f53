// The text console: DOS's 80 x 25 cells, a working attribute and a cursor, rendered onto the
// terminal.
//
// Each operation changes cells, then paints the cells it changed, in one buffer written at
// once (with the ending signals held off, so that nothing is left half drawn), and ends with
// the pen set to the working attribute and the terminal's cursor on the console's. The echo
// of typed input, child output and error lines therefore land at the cursor in the working
// attribute, as on DOS. Cells are painted as characters, never erased, so that they show
// their background on terminals without background-colour erase too. Wrapping and scrolling
// are the cells' own: the terminal's autowrap is never relied on.
//
// The terminal may be of any size. Only the part of the 80 x 25 cells (or of as many rows as a
// DOS program's font gives) that fits is shown, from the top left; the rest of a larger
// terminal is painted in the attribute of the last clear.
//
// Sequences, all ECMA-48 but the scrolling region:
//   CSI row ; col H            CUP  cursor position
//   CSI 0 ; fg ; bg [ ; 5 ] m  SGR  reset, foreground, background, blink (on glyphs only)
//   CSI 0 m                    SGR  the terminal's default attributes, at the end
//   CSI 1 ; n r, CSI r         DECSTBM  a scrolling region of the n rows, on a taller terminal
//   LF                         at the region's bottom row: scroll it up one row
//   BEL                        the terminal's bell
//   ESC 7, ESC 8               DECSC, DECRC  around a suspend while a host program draws
//   CSI ? 25 l, CSI ? 25 h     DECTCEM  the cursor hidden and shown, for DOS programs

#include "screen/console.h"
#include "dos.h"
#include "ending.h"
#include "screen/charset.h"
#include "screen/keyboard.h"
#include "screen/watch.h"
#include "sys.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dos {

using host::maxrows;
using host::screencols;
using host::screenrows;

namespace {

const char reset[] = "\x1b[0m";

constexpr int cellbytes = screencols * maxrows * 2;

struct Console {
    int fd = -1;              // the terminal, or -1: nowhere
    int cols = 80, rows = 25; // the terminal's size
    int width = screencols;   // the cells' columns: 80, or 40 in a 40-column mode
    int height = screenrows;  // the cells' rows: 25, or what a DOS program's font gives
    unsigned char attr = 0x07;
    int x = 1, y = 1;
    unsigned char own[cellbytes];
    unsigned char *cells = own;     // character, attribute; row by row, as in video memory
    unsigned char shown[cellbytes]; // what was last painted of each cell
    bool hidden = false;            // the cursor
    unsigned char clearattr = 0x07; // the attribute of the last clear
    std::unique_ptr<host::Charset> charset;
    std::string out;
    int pen = -1;              // the attribute the terminal draws in, -1 unknown
    int sentx = 0, senty = 0;  // the cursor as the last frame left it
    std::recursive_mutex lock; // the operations and the terminal's watcher take turns
};

Console &con = *new Console;      // never destroyed: the terminal's watcher may draw at exit too
volatile sig_atomic_t drawn = 0;  // something reached the terminal, so the end resets it
volatile sig_atomic_t endfd = -1; // the terminal the end resets, also once frames gave it up

const char showcursor[] = "\x1b[?25h";
volatile sig_atomic_t hid = 0; // the cursor was hidden, so the end shows it

// For the end by a signal: the terminal opened again in non-blocking mode (a signal handler
// must not wait on a terminal that takes nothing), and the moves to a fresh line below the
// screen at the terminal's size, two so that one is whole while the other is written.
volatile sig_atomic_t signalfd = -1;
struct Below {
    char seq[32];
    int n = 0;
};
Below below[2];
std::atomic<int> belowat{0};

// A terminal smaller than the screen is said once a run: the screen is clipped to it, and
// the prompt may be clipped away. On standard error once the terminal has been given back,
// where no drawing covers it. It starts a row of its own: where the run left the cursor in
// the middle of a row, a new line comes first on a terminal.
char small[96];
volatile sig_atomic_t smalln = 0;
volatile sig_atomic_t midrow = 0; // the last frame left the cursor past a row's first column

void saysize(bool inrow) {
    if (smalln > 0 && inrow && sys::isatty(2))
        (void)!sys::write(2, "\r\n", 2);
    if (smalln > 0)
        (void)!sys::write(2, small, (size_t)smalln);
    smalln = -1;
}

void restore(int fd) {
    if (drawn && fd >= 0)
        (void)!sys::write(fd, reset, sizeof reset - 1);
    if (hid && fd >= 0)
        (void)!sys::write(fd, showcursor, sizeof showcursor - 1);
}

void restoreatexit() {
    restore(endfd);
    saysize(midrow);
}

// The shell's prompt, after it, comes on a line of its own.
void restoreatsignal() {
    int fd = signalfd >= 0 ? signalfd : endfd;
    restore(fd);
    const Below &b = below[belowat.load()];
    if (drawn && fd >= 0)
        (void)!sys::write(fd, b.seq, b.n);
    saysize(false); // below the screen, or nothing drawn
}

// The move below the screen for the terminal's size now: the row after the screen's last, or
// a new line at the bottom of a smaller terminal.
void setbelow(int rows, int height) {
    Below &b = below[1 - belowat.load()];
    if (rows > height)
        b.n = std::snprintf(b.seq, sizeof b.seq, "\x1b[%d;1H", height + 1);
    else
        b.n = std::snprintf(b.seq, sizeof b.seq, "\x1b[%d;1H\r\n", rows);
    belowat = 1 - belowat.load();
}

// The terminal on fd opened again, as a file of its own, so that its non-blocking mode is
// its own too; -1 when it cannot be.
int reopen(int fd) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return sys::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
}

unsigned char *cell(int x, int y) {
    return con.cells + ((y - 1) * con.width + (x - 1)) * 2;
}

void fill(int y, int from, int to, unsigned char attr) {
    for (int x = from; x <= to; x++) {
        cell(x, y)[0] = ' ';
        cell(x, y)[1] = attr;
    }
}

void attach(int fd, int cols, int rows, const std::string &codeset) {
    static const bool hooked = (host::atend(restoreatexit, restoreatsignal), true);
    (void)hooked;
    {
        host::Holdsignals hold;
        if (signalfd >= 0)
            sys::close(signalfd);
        signalfd = fd >= 0 ? reopen(fd) : -1;
        con.fd = endfd = fd;
        setbelow(rows, con.height);
    }
    con.cols = cols;
    con.rows = rows;
    con.charset = std::make_unique<host::Charset>(codeset);
    if (fd >= 0)
        host::watchterminal();
    for (int y = 1; y <= con.height; y++)
        fill(y, 1, con.width, con.attr);
    std::memcpy(con.shown, con.cells, cellbytes);
    con.sentx = con.x; // nothing to send until a cell or the cursor changes
    con.senty = con.y;
}

// stdout when it is a terminal, else the controlling terminal, else nowhere.
int findterminal() {
    if (sys::isatty(1))
        return 1;
    return sys::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

void paintall();

// The line for a terminal smaller than the screen, once a run: the rows a DOS program's font
// asked for when they are more than those of the terminal said already.
int smallneed = 0; // the rows the line says

void checksize() {
    if (smalln < 0 || con.height <= smallneed || con.fd < 0 ||
        (con.cols >= screencols && con.rows >= con.height))
        return;
    host::Holdsignals hold; // an end by a signal says the line whole
    int n = std::snprintf(small, sizeof small,
                          "zozorozu: the screen needs %d x %d; this terminal has %d x %d\n",
                          screencols, con.height, con.cols, con.rows);
    smallneed = con.height;
    smalln = n;
}

Console &console() {
    if (!con.charset) {
        int fd = findterminal();
        winsize ws{};
        bool sized = fd >= 0 && sys::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row;
        attach(fd, sized ? ws.ws_col : 80, sized ? ws.ws_row : 25, host::localecodeset());
        host::holdkeys(); // from the first screen on, keys typed ahead wait unseen
        checksize();
        // The terminal's earlier text goes, also where only a DOS program's video memory
        // draws, which paints only the cells it changes.
        if (fd >= 0)
            paintall();
    }
    return con;
}

// ---- Building a frame ----------------------------------------------------------------------

void cup(int x, int y) {
    char seq[32];
    std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", y, x);
    con.out += seq;
}

// The 16 DOS colours in SGR's order of the eight basic colours.
constexpr int sgrcolour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void pen(unsigned char attr) {
    if (con.pen == attr)
        return;
    int fg = attr & 15, bg = (attr >> 4) & 7;
    char seq[32];
    std::snprintf(seq, sizeof seq, "\x1b[0;%d;%d%sm",
                  fg < 8 ? 30 + sgrcolour[fg] : 90 + sgrcolour[fg - 8], 40 + sgrcolour[bg],
                  attr & 0x80 ? ";5" : "");
    con.out += seq;
    con.pen = attr;
}

// The attribute a cell is drawn in: blink only where a glyph shows, since some terminals
// show blink as a bright background, which would light up every blank.
unsigned char drawnin(const unsigned char *c) {
    bool blank = c[0] == ' ' || c[0] == 0 || c[0] == 0xFF;
    return blank ? (unsigned char)(c[1] & 0x7F) : c[1];
}

// Paints cells from..to of row y, as far as the terminal shows them.
void paint(int y, int from, int to) {
    size_t at = ((y - 1) * con.width + (from - 1)) * 2;
    std::memcpy(con.shown + at, con.cells + at, (to - from + 1) * 2);
    if (y > con.rows)
        return;
    if (to > con.cols)
        to = con.cols;
    if (from > to)
        return;
    pen(drawnin(cell(from, y)));
    cup(from, y);
    for (int x = from; x <= to; x++) {
        const unsigned char *c = cell(x, y);
        pen(drawnin(c));
        con.out += con.charset->glyph(c[0]);
    }
}

// What the terminal shows beside the cells, in row y: the attribute of the last clear.
void beside(int y) {
    int from = y <= con.height ? con.width + 1 : 1;
    if (from > con.cols || y > con.rows)
        return;
    pen(con.clearattr & 0x7F); // blanks
    cup(from, y);
    con.out.append(con.cols - from + 1, ' ');
}

// The whole terminal: the cells and what is beside them.
void everything() {
    for (int y = 1; y <= con.rows || y <= con.height; y++) {
        if (y <= con.height)
            paint(y, 1, con.width);
        beside(y);
    }
}

// The cells one row up, with a new bottom row of blanks in attr.
void scroll(unsigned char attr) {
    std::memmove(con.cells, cell(1, 2), (con.height - 1) * con.width * 2);
    std::memmove(con.shown, con.shown + con.width * 2, (con.height - 1) * con.width * 2);
    fill(con.height, 1, con.width, attr);
    int bottom = con.rows < con.height ? con.rows : con.height;
    bool region = con.rows > con.height;
    if (region) {
        char seq[32];
        std::snprintf(seq, sizeof seq, "\x1b[1;%dr", con.height);
        con.out += seq;
    }
    cup(1, bottom);
    con.out += '\n';
    if (region)
        con.out += "\x1b[r";
    paint(bottom, 1, con.width);
    beside(bottom);
}

int held = 0; // operations inside a Conframe: their frames go out together at its end

void fresh() {
    con.out.clear();
    con.pen = -1; // a child may have drawn meanwhile
}

void begin() {
    if (!held)
        fresh();
}

// Waits until a terminal that another program left in non-blocking mode takes more; false
// when it cannot be waited for.
bool writable() {
    pollfd p{con.fd, POLLOUT, 0};
    return sys::poll(&p, 1, -1) >= 0 || errno == EINTR;
}

void send() {
    host::Holdsignals hold;
    // During a suspend the frame goes out though the terminal may be its owner's again: a
    // stop for it (SIGTTOU, with tostop) could outlast the continue (see screen/watch.cpp).
    // Once the terminal is another group's, the frame waits for the redraw at the continue.
    std::optional<host::Holdjobstops> going;
    if (host::suspending()) {
        if (!host::terminalours(con.fd))
            return;
        going.emplace();
    }
    const char *p = con.out.data();
    size_t left = con.out.size();
    while (left > 0) {
        ssize_t n = sys::write(con.fd, p, left);
        if (n > 0) {
            p += n;
            left -= (size_t)n;
        } else if (n < 0 && (errno == EINTR || (errno == EAGAIN && writable()))) {
            continue;
        } else {
            con.fd = -1; // the terminal is gone: the run goes on without it
            return;
        }
    }
    drawn = 1;
}

// Ends the frame with the pen in the working attribute and the terminal's cursor on the
// console's (on the nearest cell shown, when the terminal is smaller), and writes it.
void end() {
    pen(con.attr);
    cup(con.x < con.cols ? con.x : con.cols, con.y < con.rows ? con.y : con.rows);
    con.sentx = con.x;
    con.senty = con.y;
    midrow = con.x > 1;
    if (con.fd >= 0 && !held)
        send();
}

void show() {
    begin();
    end();
}

void paintall() {
    std::lock_guard<std::recursive_mutex> guard(con.lock);
    begin();
    everything();
    end();
}

// ---- Writing cells at the cursor ------------------------------------------------------------

// Cells written since the last paint, all in the cursor's row.
struct Run {
    int y = 0, from = 0, to = 0;
};

Run run;

void flushrun() {
    if (run.y)
        paint(run.y, run.from, run.to);
    run.y = 0;
}

// Down a row; below the last one the screen scrolls, its new row blank in attr.
void linefeed(unsigned char attr) {
    flushrun();
    if (++con.y > con.height) {
        con.y = con.height;
        scroll(attr);
    }
}

void put(unsigned char ch, unsigned char attr) {
    unsigned char *c = cell(con.x, con.y);
    c[0] = ch;
    c[1] = attr;
    if (!run.y)
        run = {con.y, con.x, con.x};
    run.to = con.x;
    if (++con.x > con.width) {
        con.x = 1;
        linefeed(attr);
    }
}

// One byte as DOS's teletype writes it: into the cell in that cell's attribute, or in attr
// when it is one (0-255).
void teletype(unsigned char b, int attr) {
    unsigned char a = attr >= 0 ? (unsigned char)attr : cell(con.x, con.y)[1];
    switch (b) {
    case '\r':
        flushrun();
        con.x = 1;
        break;
    case '\n':
        linefeed(a);
        break;
    case '\b':
        flushrun();
        if (con.x > 1)
            con.x--;
        break;
    case '\a':
        flushrun();
        con.out += '\a';
        break;
    case '\t':
        do
            put(' ', attr >= 0 ? a : cell(con.x, con.y)[1]);
        while ((con.x - 1) % 8 != 0);
        break;
    default:
        put(b, a);
    }
}

void teletype(const char *bytes, int n, int attr) {
    Console &c = console();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    begin();
    for (int i = 0; i < n; i++)
        teletype((unsigned char)bytes[i], attr);
    flushrun();
    end();
}

} // namespace

namespace host {

void attachconsole(int fd, int cols, int rows, const char *codeset) {
    std::lock_guard<std::recursive_mutex> guard(con.lock);
    attach(fd, cols, rows, codeset);
}

void conout(const char *bytes, int n) {
    teletype(bytes, n, -1);
}

void conecho(const char *bytes, int n) {
    teletype(bytes, n, con.attr);
}

Conframe::Conframe() {
    console().lock.lock();
    if (held++ == 0)
        fresh();
}

Conframe::~Conframe() {
    if (--held == 0 && con.fd >= 0 && !con.out.empty())
        send();
    con.lock.unlock();
}

std::unique_lock<std::recursive_mutex> holdconsole() {
    return std::unique_lock<std::recursive_mutex>(con.lock);
}

void conresize() {
    std::lock_guard<std::recursive_mutex> guard(con.lock);
    winsize ws{};
    if (con.fd >= 0 && sys::ioctl(con.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row) {
        con.cols = ws.ws_col;
        con.rows = ws.ws_row;
        setbelow(con.rows, con.height);
        checksize();
    }
}

void conredraw() {
    std::lock_guard<std::recursive_mutex> guard(con.lock);
    if (con.fd < 0 || !drawn)
        return;
    begin();
    everything();
    if (con.hidden)
        con.out += "\x1b[?25l";
    end();
}

void conwidth(int cols) {
    Console &c = console();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    if (cols == c.width || (cols != screencols && cols != screencols / 2))
        return;
    c.width = cols;
    if (c.x > cols)
        c.x = cols;
    std::memset(c.shown, 0xFF, cellbytes); // every cell to be painted again
    conredraw();
}

// A shorter screen shows the rows below it as the rest of a larger terminal, in the attribute
// of the last clear, at once: the DOS program's lower rows do not linger there.
void conheight(int rows) {
    Console &c = console();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    if (rows == c.height || rows < 1 || rows > maxrows)
        return;
    c.height = rows;
    if (c.y > rows)
        c.y = rows;
    setbelow(c.rows, rows);
    checksize();
    std::memset(c.shown, 0xFF, cellbytes); // every cell to be painted again
    conredraw();
}

unsigned char *conbind(unsigned char *memory) {
    std::lock_guard<std::recursive_mutex> guard(console().lock);
    std::memcpy(memory, con.cells, screencols * con.height * 2);
    unsigned char *was = con.cells;
    con.cells = memory;
    return was;
}

void conunbind(unsigned char *back) {
    std::lock_guard<std::recursive_mutex> guard(con.lock);
    std::memcpy(back, con.cells, screencols * con.height * 2);
    con.cells = back;
    if (con.width != screencols) {
        // Back at 80 columns, the narrow rows at the left of the wide ones.
        int narrow = con.width;
        con.width = screencols;
        for (int y = screenrows; y >= 1; y--) {
            std::memmove(cell(1, y), back + (y - 1) * narrow * 2, narrow * 2);
            fill(y, narrow + 1, screencols, 0x07);
        }
        std::memset(con.shown, 0xFF, cellbytes);
    }
    host::conheight(screenrows);
}

bool consync() {
    Console &c = console();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    begin();
    bool changed = false;
    for (int y = 1; y <= con.height; y++) {
        const unsigned char *now = cell(1, y), *was = c.shown + (y - 1) * con.width * 2;
        for (int x = 1; x <= con.width; x++) {
            if (!std::memcmp(now + (x - 1) * 2, was + (x - 1) * 2, 2))
                continue;
            // A run up to the next cell that is the same, and those few between runs: a
            // cursor move costs more than them.
            int to = x, same = 0;
            for (int n = x + 1; n <= con.width && same < 4; n++) {
                if (std::memcmp(now + (n - 1) * 2, was + (n - 1) * 2, 2))
                    to = n, same = 0;
                else
                    same++;
            }
            paint(y, x, to);
            changed = true;
            x = to;
        }
    }
    if (changed || c.x != c.sentx || c.y != c.senty)
        end();
    return changed;
}

const Charset &concharset() {
    return *console().charset;
}

void conat(int &x, int &y) {
    x = console().x;
    y = con.y;
}

void concursor(bool visible) {
    Console &c = console();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    if (visible == !c.hidden)
        return;
    c.hidden = !visible;
    hid = hid || c.hidden;
    begin();
    c.out += visible ? showcursor : "\x1b[?25l";
    end();
}

bool conbeforestop(bool keep) {
    std::lock_guard<std::recursive_mutex> guard(con.lock);
    if (con.fd < 0 || !drawn || !host::terminalours(con.fd))
        return false;
    con.out = keep ? "\x1b"
                     "7"
                   : "";
    con.out += reset;
    if (con.rows > con.height) {
        cup(1, con.height + 1);
    } else {
        cup(1, con.rows);
        con.out += "\r\n";
    }
    send();
    return true;
}

void conaftercontinue() {
    std::lock_guard<std::recursive_mutex> guard(con.lock);
    if (con.fd < 0 || !drawn)
        return;
    con.out = "\x1b"
              "8";
    send();
}

} // namespace host

// ---- Operations ----------------------------------------------------------------------------

void textcolor(int colour) {
    Console &c = console();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    c.attr = (unsigned char)((c.attr & 0x70) | (colour & 0x8F));
    show();
}

void textbackground(int colour) {
    Console &c = console();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    c.attr = (unsigned char)((c.attr & 0x8F) | ((colour & 7) << 4));
    show();
}

void clrscr() {
    Console &c = console();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    begin();
    c.clearattr = c.attr;
    for (int y = 1; y <= c.rows || y <= c.height; y++) {
        if (y <= c.height) {
            fill(y, 1, con.width, c.attr);
            paint(y, 1, con.width);
        }
        beside(y);
    }
    c.x = c.y = 1;
    end();
}

void clreol() {
    Console &c = console();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    begin();
    fill(c.y, c.x, con.width, c.attr);
    paint(c.y, c.x, con.width);
    end();
}

void gotoxy(int x, int y) {
    Console &c = console();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    if (x >= 1 && x <= con.width && y >= 1 && y <= con.height) {
        c.x = x;
        c.y = y;
    }
    show();
}

int cprintf(const char *format, ...) {
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text(n > 0 ? n : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);

    Console &c = console();
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    begin();
    for (unsigned char byte : text)
        put(byte, c.attr);
    flushrun();
    end();
    return (int)text.size();
}

} // namespace dos
