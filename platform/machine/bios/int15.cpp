// INT 15h, the AT's system services: the wait (86h), the extended memory size (88h: none
// above the first MiB), the configuration table (C0h), and the hooks that a BIOS calls and
// a program may take over (4Fh the keyboard intercept, 85h SysReq, 90h device busy, 91h
// interrupt complete), which return as the BIOS's own do. Anything else: CF set, AH=86h,
// "function not supported".

#include "clock.h"
#include "machine/bios/bios.h"
#include "machine/bios/segment.h"
#include "machine/bios/timer.h"
#include "machine/cpu/cpu.h"

namespace dos::machine {

namespace {

// Waits us microseconds; a Ctrl-C ends the wait, to be served after the call.
void wait(uint32_t us) {
    int64_t end = host::monotonic() + (int64_t)us * 1000;
    for (int64_t now = host::monotonic(); now < end && !interrupted(); now = host::monotonic())
        host::sleepuntil(end - now > 20000000 ? now + 20000000 : end);
    tickswaited();
}

} // namespace

Call systemcall(Machine &m) {
    Regs &r = m.r;
    switch (r.ah()) {
    case 0x4F:
        r.flags |= 1; // the scan code in AL is to be taken
        return Call::served;
    case 0x86:
        wait((uint32_t)r.cx << 16 | r.dx);
        r.setah(0);
        r.ok();
        return Call::served;
    case 0x88:
        r.ax = 0;
        r.ok();
        return Call::served;
    case 0xC0:
        r.es = biosseg;
        r.bx = configoff;
        r.setah(0);
        r.ok();
        return Call::served;
    case 0x85:
    case 0x90:
    case 0x91:
        r.setah(0);
        r.ok();
        return Call::served;
    default:
        r.setah(0x86);
        r.flags |= 1;
        return Call::served;
    }
}

} // namespace dos::machine
