// The disk swap's two ways in: Ctrl-F4's sequences, and SIGUSR1. A signal can come in the
// middle of anything, so its handler only notes it; the swap is made where the keyboard is
// looked at, between the program's calls, as Ctrl-F4's is.

#include "screen/diskswap.h"
#include "files/image.h"
#include "sys.h"

#include <csignal>

namespace dos::host {

namespace {

volatile sig_atomic_t asked = 0;

void onswap(int) {
    asked = 1;
}

} // namespace

bool swapbykey(const std::string &params, uint8_t final) {
    if ((final != 'S' || params != "1;5") && (final != '^' || params != "14"))
        return false;
    swapimages();
    return true;
}

void watchswaps() {
    struct sigaction act {};
    act.sa_handler = onswap;
    act.sa_flags = SA_RESTART; // a wait for a key still ends, as poll is never restarted
    sigemptyset(&act.sa_mask);
    sys::sigaction(SIGUSR1, &act, nullptr);
}

void takeswaps() {
    if (!asked)
        return;
    asked = 0;
    swapimages();
}

} // namespace dos::host
