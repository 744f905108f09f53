// Keys from standard input until the terminal input of the screen lands: its bytes one at a
// time, and on a terminal key by key without echo while a DOS program runs.

#include "files/keyboard.h"

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace dos::host {

namespace {

bool ended = false;
termios saved;
bool raw = false;

} // namespace

int readkey(bool wait) {
    if (ended)
        return endofinput;
    for (;;) {
        pollfd in{0, POLLIN, 0};
        int ready = ::poll(&in, 1, wait ? -1 : 0);
        if (ready == 0)
            return nokey;
        if (ready < 0)
            return errno == EINTR ? nokey : endofinput;
        unsigned char b;
        ssize_t n = ::read(0, &b, 1);
        if (n == 1)
            return b;
        if (n < 0 && errno == EINTR)
            return nokey;
        ended = true;
        return endofinput;
    }
}

Keys::Keys() {
    if (::tcgetattr(0, &saved) != 0)
        return;
    termios t = saved;
    t.c_lflag &= (tcflag_t) ~(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    raw = ::tcsetattr(0, TCSANOW, &t) == 0;
}

Keys::~Keys() {
    if (raw)
        ::tcsetattr(0, TCSANOW, &saved);
    raw = false;
}

} // namespace dos::host
