// The keys of the one keyboard (screen/keyqueue.h) as the BIOS gives them, scan code in the
// high byte and character in the low one: INT 16h for DOS programs (its buffer holds 15
// keys), and the wait and the look that DOS's console device makes of them.

#include "clock.h"
#include "machine/bios/bios.h"
#include "machine/bios/timer.h"
#include "machine/console.h"
#include "machine/cpu/cpu.h"
#include "screen/keyboard.h"
#include "screen/keyqueue.h"

namespace dos::machine {

namespace {

const char endofinput[] = "end of input while waiting for a key";

// A program that has done nothing but look for a key for this long at the end of the input
// waits for one that cannot come: it ends as a program that waits with a read.
constexpr int64_t lookspan = 1000000000; // ns

} // namespace

namespace dev {

void notecall(Machine &m, uint8_t n) {
    const Regs &r = m.r;
    bool look = (n == 0x16 && (r.ah() == 0x01 || r.ah() == 0x11)) ||
                (n == 0x21 && (r.ah() == 0x0B || (r.ah() == 0x06 && (r.dx & 0xFF) == 0xFF)));
    if (!look && n != 0x08 && n != 0x1C) // the timer's interrupts are no doing of the program
        m.looks.others++;
}

bool lookended(Machine &m) {
    Looks &l = m.looks;
    if (l.from >= 0 && l.others == l.at)
        waittick(); // nothing but time can come between two looks: they idle till the tick
    int64_t now = host::monotonic();
    if (l.from < 0 || l.others != l.at)
        l.from = now; // something else came between: the looks begin again
    l.at = l.others;
    if (now - l.from < lookspan)
        return false;
    m.why = endofinput;
    return true;
}

int peekkey() {
    return host::keypeek();
}

int waitkey() {
    for (;;) {
        int k = host::keypeek();
        if (k == host::endofinput)
            return -1;
        if (k >= 0) {
            host::keytake();
            return k;
        }
        if (interrupted())
            return -2;
        videoflush(); // the program waits: what it drew shows first
        // Ctrl-C breaks the wait off with EINTR; input that cannot be waited for is at its end.
        if (!host::keywait())
            return -1;
    }
}
} // namespace dev

Call keyscall(Machine &m) {
    Regs &r = m.r;
    switch (r.ah()) {
    case 0x00:
    case 0x10: {
        int k = waitkey();
        if (k == -2 && ctrlkey())
            k = 0x2E03; // the program's own INT 23h: Ctrl-C is a key, as the BIOS has it
        else if (k == -2)
            return Call::served; // Ctrl-C ends the program: the machine sees to it
        if (k < 0) {
            m.why = endofinput;
            return Call::fault;
        }
        r.ax = (uint16_t)k;
        return Call::served;
    }
    case 0x01:
    case 0x11: {
        int k = peekkey();
        if (k == host::endofinput && lookended(m))
            return Call::fault;
        if (k >= 0)
            r.ax = (uint16_t)k;
        r.flags = (uint16_t)(k >= 0 ? r.flags & ~0x40 : r.flags | 0x40);
        return Call::served;
    }
    case 0x02:
        r.setal(0); // no shift key is known to be down
        return Call::served;
    case 0x12:
        r.ax = 0;
        return Call::served;
    case 0x03:
        return Call::served; // the typing rate is the terminal's
    case 0x05:
        r.setal(host::keystuff(r.cx) ? 0 : 1);
        return Call::served;
    default:
        return Call::unserved;
    }
}

} // namespace dos::machine
