// Standard input in DOS text mode. On a terminal the line arrives with the terminal's own
// echo and line editing; whatever follows the character taken stays buffered here.

#include "dos.h"

#include <cerrno>
#include <unistd.h>

namespace dos {

istream cin;

namespace {

char buf[256];
ssize_t have, next;

// The next raw byte, or -1 at end of input or on a read error.
int rawbyte() {
    if (next == have) {
        do
            have = ::read(0, buf, sizeof buf);
        while (have < 0 && errno == EINTR);
        next = 0;
        if (have <= 0) {
            have = 0;
            return -1;
        }
    }
    return (unsigned char)buf[next++];
}

} // namespace

istream &istream::get(char &c) {
    int b = '\r';
    while (!ended && b == '\r')
        b = rawbyte();
    if (b < 0 || b == 0x1A)
        ended = true;
    c = ended ? (char)0xFF : (char)b;
    return *this;
}

} // namespace dos
