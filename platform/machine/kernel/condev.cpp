// The console devices of the DOS machine: output at the console's cursor, keys from the
// installer's standard input with one key held for the calls that only look (0Bh, 06h).

#include "files/keyboard.h"
#include "machine/kernel/core.h"
#include "screen/console.h"
#include "sys.h"

#include <cerrno>
#include <poll.h>
#include <string>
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
        // Ctrl-C breaks the wait off with EINTR; input that cannot be waited for is at its end.
        if (sys::poll(&in, 1, -1) < 0 && errno != EINTR)
            return -1;
    }
}

// A line typed at the console for handle 0: echoed, backspace editing, ended by CR LF.
// Empty at the end of input (or on Ctrl-C) before any key.
std::string consoleline(Machine &m) {
    std::string line;
    for (;;) {
        int k = waitkey();
        if (k < 0)
            return line;
        uint8_t b = (uint8_t)k;
        if (b == '\r' || b == '\n') {
            conwrite(m, (const uint8_t *)"\r\n", 2);
            return line + "\r\n";
        }
        if (b == 8) {
            if (!line.empty()) {
                line.pop_back();
                conwrite(m, (const uint8_t *)"\b \b", 3);
            }
            continue;
        }
        line += (char)b;
        conwrite(m, &b, 1);
    }
}

size_t stdinread(Machine &m, uint8_t *buf, size_t n) {
    static std::string typed; // what the last console line has left
    if (typed.empty() && sys::isatty(0))
        typed = consoleline(m);
    if (!typed.empty()) {
        size_t k = n < typed.size() ? n : typed.size();
        typed.copy(reinterpret_cast<char *>(buf), k);
        typed.erase(0, k);
        return k;
    }
    // Redirected input is read as a file is: all that is asked for, as far as it has come.
    size_t got = 0;
    while (got < n) {
        int k = got == 0 ? waitkey() : peekkey();
        if (k < 0)
            break;
        held = host::nokey;
        buf[got++] = (uint8_t)k;
    }
    return got;
}

} // namespace dos::machine
