// The line editor shared by the installer's line input and the DOS machine's line reads.

#include "screen/lineedit.h"
#include "screen/keyboard.h"

#include <cstdint>

namespace dos::host {

Lineend lineedit(const Lineio &io, char *buf, int max, int &n) {
    n = 0;
    for (;;) {
        int k = io.key();
        if (k == endofinput)
            return Lineend::ended;
        if (k < 0)
            return Lineend::broken;
        uint8_t c = (uint8_t)k;
        if (c == '\r' || c == '\n')
            return Lineend::enter;
        if (c == '\b' || c == 0x7F) {
            if (n > 0) {
                n--;
                io.echo("\b \b", 3);
            }
        } else if (k == 0x011B) {
            io.echo("\\\r\n", 3); // DOS's sign that the line starts again
            n = 0;
        } else if (n == 0 && c == endkey() && keyboardterminal()) {
            return Lineend::ctrld;
        } else if (c < 0x20) {
            // keys without a character and other control keys have no place in a line
        } else if (n == max) {
            io.echo("\a", 1);
        } else {
            buf[n++] = (char)c;
            io.echo(&buf[n - 1], 1);
        }
    }
}

} // namespace dos::host
