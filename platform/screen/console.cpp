// The text console: a working attribute and a cursor, rendered onto the terminal.
//
// Each operation builds its whole effect in one buffer and writes it at once (with the
// ending signals held off, so that nothing is left half drawn), starting with the pen set to
// the working attribute and ending with the terminal's cursor on the console's. The echo of
// typed input, child output and error lines therefore land at the cursor in the working
// attribute, as on DOS. Cleared cells are painted with blanks, never erased, so that they
// show the working attribute's background on terminals without background-colour erase too.
// Wrapping and scrolling are the console's own: the terminal's autowrap is never relied on.
//
// Sequences, all ECMA-48:
//   CSI row ; col H            CUP  cursor position
//   CSI 0 ; fg ; bg [ ; 5 ] m  SGR  reset, foreground, background, blink
//   CSI 0 m                    SGR  the terminal's default attributes, at the end
//   LF                         at the bottom row: scroll the screen up one row

#include "screen/console.h"
#include "screen/charset.h"
#include "dos.h"
#include "ending.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dos {

namespace {

const char reset[] = "\x1b[0m";

struct Console {
    int fd = -1; // the terminal, or -1: nowhere
    int cols = 80, rows = 25;
    unsigned char attr = 0x07;
    int x = 1, y = 1;
    std::unique_ptr<host::Charset> charset;
    std::string out;
};

Console con;
volatile sig_atomic_t drawn = 0; // something reached the terminal, so the end resets it

void restore() {
    if (drawn && con.fd >= 0)
        (void)!::write(con.fd, reset, sizeof reset - 1);
}

void attach(int fd, int cols, int rows, const std::string &codeset) {
    static const bool hooked = (host::atend(restore, restore), true);
    (void)hooked;
    con.fd = fd;
    con.cols = cols;
    con.rows = rows;
    con.charset = std::make_unique<host::Charset>(codeset);
}

// stdout when it is a terminal, else the controlling terminal, else nowhere.
int findterminal() {
    if (::isatty(1))
        return 1;
    return ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

Console &console() {
    if (!con.charset) {
        int fd = findterminal();
        winsize ws{};
        bool sized = fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row;
        attach(fd, sized ? ws.ws_col : 80, sized ? ws.ws_row : 25, host::localecodeset());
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
    int fg = attr & 15, bg = (attr >> 4) & 7;
    char seq[32];
    std::snprintf(seq, sizeof seq, "\x1b[0;%d;%d%sm",
                  fg < 8 ? 30 + sgrcolour[fg] : 90 + sgrcolour[fg - 8], 40 + sgrcolour[bg],
                  attr & 0x80 ? ";5" : "");
    con.out += seq;
}

void blanks(int y, int from) {
    cup(from, y);
    con.out.append(con.cols - from + 1, ' ');
}

void scroll() {
    cup(1, con.rows);
    con.out += '\n';
    blanks(con.rows, 1);
}

void begin() {
    con.out.clear();
    pen(con.attr);
}

void send() {
    host::Holdsignals hold;
    const char *p = con.out.data();
    size_t left = con.out.size();
    while (left > 0) {
        ssize_t n = ::write(con.fd, p, left);
        if (n > 0) {
            p += n;
            left -= n;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd pfd{con.fd, POLLOUT, 0};
            ::poll(&pfd, 1, -1);
        } else if (n < 0 && errno != EINTR) {
            con.fd = -1; // the terminal is gone
            return;
        }
    }
    drawn = 1;
}

// Ends the frame with the terminal's cursor on the console's, and writes it.
void end() {
    cup(con.x, con.y);
    if (con.fd >= 0)
        send();
}

void show() {
    begin();
    end();
}

} // namespace

namespace host {

void attachconsole(int fd, int cols, int rows, const char *codeset) {
    attach(fd, cols, rows, codeset);
}

} // namespace host

// ---- Operations ----------------------------------------------------------------------------

void textcolor(int colour) {
    Console &c = console();
    c.attr = (unsigned char)((c.attr & 0x70) | (colour & 0x8F));
    show();
}

void textbackground(int colour) {
    Console &c = console();
    c.attr = (unsigned char)((c.attr & 0x8F) | ((colour & 7) << 4));
    show();
}

void clrscr() {
    Console &c = console();
    begin();
    for (int y = 1; y <= c.rows; y++)
        blanks(y, 1);
    c.x = c.y = 1;
    end();
}

void clreol() {
    Console &c = console();
    begin();
    blanks(c.y, c.x);
    end();
}

void gotoxy(int x, int y) {
    Console &c = console();
    if (x >= 1 && x <= c.cols && y >= 1 && y <= c.rows) {
        c.x = x;
        c.y = y;
    }
    show();
}

int cprintf(const char *format, ...) {
    Console &c = console();
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text(n > 0 ? n : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);

    begin();
    bool placed = false;
    for (unsigned char byte : text) {
        if (!placed)
            cup(c.x, c.y);
        placed = true;
        c.out += c.charset->glyph(byte);
        if (++c.x > c.cols) {
            c.x = 1;
            placed = false;
            if (++c.y > c.rows) {
                c.y = c.rows;
                scroll();
            }
        }
    }
    end();
    return (int)text.size();
}

} // namespace dos
