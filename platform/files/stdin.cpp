// Standard input in DOS text mode, over the keys of standard input (files/keyboard.h), so
// that what the installer leaves unread is there for a DOS program's keyboard reads. On a
// terminal whose keys the platform holds, the line is read as DOS's line input reads it:
// typed keys show only when read, at the cursor, in the working attribute.

#include "dos.h"
#include "files/keyboard.h"
#include "files/textin.h"
#include "screen/charset.h"
#include "screen/console.h"

#include <cerrno>
#include <cstring>

namespace dos {

istream cin;

namespace host {

// The next raw byte, or -1 at end of input or on a read error.
int TextIn::rawbyte() {
    if (next == have) {
        do
            have = read(buf, sizeof buf);
        while (have < 0 && errno == EINTR);
        next = 0;
        if (have <= 0) {
            have = 0;
            return -1;
        }
    }
    return (unsigned char)buf[next++];
}

char TextIn::get(bool &ended) {
    int b = '\r';
    while (!ended && b == '\r')
        b = rawbyte();
    if (b < 0 || b == 0x1A)
        ended = true;
    return ended ? (char)0xFF : (char)b;
}

namespace {

// ---- DOS's line input ----------------------------------------------------------------------

constexpr int longest = 127; // characters before the Enter, as in DOS's own buffer

struct Line {
    char buf[longest + 2];
    int have = 0, next = 0;
};

Line line;

void echo(const char *s) {
    conecho(s, (int)std::strlen(s));
}

// After an Esc: whether it was the Esc key itself, not the start of another key's sequence
// (arrows, function keys), whose bytes it takes.
bool esckey() {
    int k = readkey(false);
    if (k == nokey || k == endofinput)
        return true;
    if (k == '[')
        while ((k = readkey(false)) >= 0x20 && k < 0x40) {
        }
    else if (k == 'O')
        readkey(false);
    return false;
}

// A character typed in the terminal's character set, from its first byte on, as the CP866
// byte that shows as it; -1 if none does.
int typed(int first) {
    const Charset &cs = concharset();
    char text[8] = {(char)first};
    size_t n = 1;
    int b;
    while ((b = cs.byteof(text, n)) == -1 && n < sizeof text - 1) {
        int k = readkey(false); // the rest of it came with it
        if (k < 0)
            return -1;
        text[n++] = (char)k;
    }
    return b;
}

// One line into line.buf, read and echoed; it ends with CR LF unless the input ended first.
// The terminal's end-of-file key (Ctrl-D) on an empty line ends the input, as on a terminal
// in its own mode.
void readline() {
    int n = 0;
    for (;;) {
        int k = readkey(true);
        if (k == endofinput || (n == 0 && k == endkey()))
            break;
        if (k == '\r' || k == '\n') {
            echo("\r\n");
            line.buf[n++] = '\r';
            line.buf[n++] = '\n';
            break;
        }
        if (k == '\b' || k == 0x7F) {
            if (n > 0) {
                n--;
                echo("\b \b");
            }
        } else if (k == 0x1B) {
            if (esckey()) {
                echo("\\\r\n"); // DOS's sign that the line starts again
                n = 0;
            }
        } else if (k < 0x20) {
            // other control keys have no place in a line (Ctrl-Z suspends, Ctrl-C ends)
        } else if (k >= 0x80 && (k = typed(k)) < 0) {
            // a character that the screen cannot show
        } else if (n == longest) {
            echo("\a");
        } else {
            line.buf[n++] = (char)k;
            char c[2] = {(char)k, 0};
            echo(c);
        }
    }
    line.have = n;
    line.next = 0;
}

} // namespace

int conread(char *buf, int n) {
    if (!keysheld())
        return readkeys(buf, n);
    if (line.next == line.have)
        readline();
    int got = 0;
    while (got < n && line.next < line.have)
        buf[got++] = line.buf[line.next++];
    return got;
}

} // namespace host

istream &istream::get(char &c) {
    // One byte at a time: nothing is held here that another reader of the console could miss.
    static host::TextIn in([](char *buf, size_t) -> ssize_t { return host::conread(buf, 1); });
    c = in.get(ended);
    return *this;
}

} // namespace dos
