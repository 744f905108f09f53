// Standard input in DOS text mode. On a terminal the line arrives with the terminal's own
// echo and line editing; whatever follows the character taken stays buffered here.

#include "dos.h"
#include "files/textin.h"

#include <cerrno>
#include <unistd.h>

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

} // namespace host

istream &istream::get(char &c) {
    static host::TextIn in([](char *buf, size_t n) { return ::read(0, buf, n); });
    c = in.get(ended);
    return *this;
}

} // namespace dos
