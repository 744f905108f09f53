// The console devices of the DOS machine: output at the console's cursor, the BIOS's keys
// (bios/keys.cpp) as DOS's reads take them, lines edited by the platform's one line editor.

#include "machine/bios/bios.h"
#include "machine/kernel/console/console.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/keyqueue.h"
#include "sys.h"

#include <string>

namespace dos::machine {

namespace {

int scanheld = -1; // the scan code of a key without a character, after the 0 a read gave

} // namespace

namespace dev {

void conwrite(Machine &, const uint8_t *bytes, size_t n) {
    host::conout(reinterpret_cast<const char *>(bytes), (int)n);
}

int peekchar() {
    if (scanheld >= 0)
        return scanheld;
    int k = peekkey();
    return k < 0 ? k : k & 0xFF;
}

int waitchar() {
    int s = scanheld;
    if (s >= 0) {
        scanheld = -1;
        return s;
    }
    int k = waitkey();
    if (k >= 0 && (k & 0xFF) == 0 && (k >> 8) != 0)
        scanheld = k >> 8;
    return k < 0 ? k : k & 0xFF;
}

void flushkeys() {
    scanheld = -1;
    host::keyflush();
}

host::Lineend editline(Machine &m, char *buf, int max, int &n) {
    host::Lineio io{[] {
                        int k = waitkey();
                        return k == -2 ? host::keybroken : k;
                    },
                    [&m](const char *text, int len) {
                        conwrite(m, reinterpret_cast<const uint8_t *>(text), (size_t)len);
                    }};
    return host::lineedit(io, buf, max, n);
}

size_t stdinread(Machine &m, uint8_t *buf, size_t n) {
    static std::string typed; // what the last console line has left
    if (typed.empty() && sys::isatty(0)) {
        char line[128];
        int len = 0;
        // Ctrl-D at the line's start is DOS's Ctrl-Z: the end of file of a cooked read.
        if (editline(m, line, 127, len) == host::Lineend::enter) {
            conwrite(m, (const uint8_t *)"\r\n", 2);
            typed.assign(line, (size_t)len);
            typed += "\r\n";
        }
        if (typed.empty())
            return 0;
    }
    if (!typed.empty()) {
        size_t k = n < typed.size() ? n : typed.size();
        typed.copy(reinterpret_cast<char *>(buf), k);
        typed.erase(0, k);
        return k;
    }
    // Redirected input is read as a file is: all that is asked for, as far as it has come.
    size_t got = 0;
    while (got < n) {
        int k = got == 0 ? waitkey() : host::keypeek();
        if (k < 0)
            break;
        if (got > 0)
            host::keytake();
        buf[got++] = (uint8_t)k; // from a pipe a key's character is its byte
    }
    return got;
}
} // namespace dev

} // namespace dos::machine
