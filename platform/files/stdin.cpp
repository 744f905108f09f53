// Standard input in DOS text mode, over the keys of standard input (files/keyboard.h), so
// that what the installer leaves unread is there for a DOS program's keyboard reads.

#include "dos.h"
#include "files/keyboard.h"
#include "files/textin.h"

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

} // namespace host

istream &istream::get(char &c) {
    // One key at a time: nothing is held here that the keyboard's own readers could miss.
    static host::TextIn in([](char *buf, size_t) -> ssize_t {
        int key = host::readkey(true);
        if (key == host::endofinput)
            return 0;
        buf[0] = (char)key;
        return 1;
    });
    c = in.get(ended);
    return *this;
}

} // namespace dos
