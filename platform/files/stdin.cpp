// Standard input in DOS text mode, over the keys of standard input (screen/keyboard.h), so
// that what the installer leaves unread is there for a DOS program's keyboard reads. On a
// terminal whose keys the platform holds, the line is read as DOS's line input reads it:
// typed keys show only when read, at the cursor, in the working attribute.

#include "dos.h"
#include "files/textin.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/keyqueue.h"
#include "screen/lineedit.h"

#include <cerrno>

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

// One line into line.buf, read with the platform's line editor and echoed in the working
// attribute; it ends with CR LF unless the input ended first. The terminal's end-of-file key
// (Ctrl-D) on an empty line ends the input, as on a terminal in its own mode.
void readline() {
    Lineio io{keyget, conecho};
    int n = 0;
    Lineend how = lineedit(io, line.buf, longest, n);
    if (how == Lineend::enter) {
        conecho("\r\n", 2);
        line.buf[n++] = '\r';
        line.buf[n++] = '\n';
    }
    line.have = n;
    line.next = 0;
}

} // namespace

int conread(char *buf, int n) {
    if (!keysheld())
        return keybytes(buf, n);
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
