// INT 16h for DOS programs: the keys of the one keyboard (screen/keyqueue.h) as the BIOS
// gives them, scan code in the high byte and character in the low one; its buffer holds
// 15 keys.

#include "machine/bios/bios.h"
#include "machine/cpu/cpu.h"
#include "machine/kernel/console.h"
#include "screen/keyqueue.h"

namespace dos::machine {

namespace {

const char endofinput[] = "end of input while waiting for a key";

} // namespace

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
