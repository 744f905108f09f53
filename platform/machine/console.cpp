// The console devices of the DOS machine: output at the console's cursor, keys from the
// installer's standard input with one key held for the calls that only look (0Bh, 06h).

#include "screen/console.h"
#include "files/keyboard.h"
#include "machine/core.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace dos::machine {

namespace {

int held = host::nokey;

} // namespace

void conwrite(Machine &, const uint8_t *bytes, size_t n) {
    host::conout(reinterpret_cast<const char *>(bytes), (int)n);
}

int peekkey() {
    if (held == host::nokey)
        held = host::readkey(false);
    return held;
}

void dropkey() {
    if (held != host::endofinput)
        held = host::nokey;
}

int waitkey() {
    for (;;) {
        int k = peekkey();
        if (k == host::endofinput)
            return -1;
        if (k >= 0) {
            held = host::nokey;
            return k;
        }
        if (interrupted())
            return -2;
        videoflush(); // the program waits: what it drew shows first
        pollfd in{0, POLLIN, 0};
        ::poll(&in, 1, -1); // Ctrl-C breaks it off with EINTR
    }
}

size_t stdinread(Machine &, uint8_t *buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        int k = got == 0 ? waitkey() : peekkey();
        if (k < 0)
            break;
        held = host::nokey;
        buf[got++] = (uint8_t)k;
        if (k == '\n')
            break;
    }
    return got;
}

} // namespace dos::machine
