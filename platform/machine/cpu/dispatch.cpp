// The interrupts the machine serves itself: one table by INT number, an adapter per shape of
// service. The BIOS's are in bios/, DOS's in kernel/; an INT the table has not ends the
// program.

#include "machine/cpu/dispatch.h"
#include "machine/bios/bios.h"
#include "machine/console.h"
#include "machine/cpu/breaks.h"
#include "machine/kernel/calls.h"
#include "machine/kernel/files/filecalls.h"
#include "machine/kernel/processes/memory.h"
#include "machine/kernel/processes/processes.h"

#include <cstdio>
#include <string>

namespace dos::machine {

namespace {

// An INT's handler, found in the table by its number.
using Handler = Call (*)(Core &c, uint8_t n);

std::string hex(const char *fmt, unsigned a, unsigned b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// A service that needs the machine alone.
template <Call (*f)(Machine &)> Call on(Core &c, uint8_t) {
    return f(c.m);
}

// A service of several INTs, told which one.
template <Call (*f)(Machine &, uint8_t)> Call numbered(Core &c, uint8_t n) {
    return f(c.m, n);
}

// A BIOS service that ends the program on a function it does not define.
template <Call (*f)(Machine &)> Call bios(Core &c, uint8_t n) {
    Call k = f(c.m);
    if (k == Call::unserved)
        c.m.why = hex("unsupported BIOS call %02Xh/AH=%02Xh", n, c.m.r.ah());
    return k == Call::unserved ? Call::fault : k;
}

Call divide(Core &c, uint8_t) { // 00h
    c.m.why = "division by zero";
    return Call::fault;
}

Call opcode(Core &c, uint8_t) { // 06h
    c.m.why = "invalid opcode";
    return Call::fault;
}

Call programend(Core &c, uint8_t) { // 20h
    terminate(c, 0, 0);
    return Call::served;
}

Call dos(Core &c, uint8_t) { // 21h
    doscall();
    return int21(c);
}

Call breakexit(Core &c, uint8_t) { // 23h
    terminate(c, 0, 1);
    return Call::served;
}

Call criterror(Core &c, uint8_t) { // 24h
    c.m.r.setal(3);                // fail the call
    return Call::served;
}

Call resident(Core &c, uint8_t) { // 27h
    uint16_t largest;
    mcbresize(c.m.mem, c.m.psp, (uint16_t)((c.m.r.dx + 15u) / 16), largest);
    terminate(c, 0, 3);
    return Call::served;
}

Call fastout(Core &c, uint8_t) { // 29h: the screen, whatever handle 1 now is
    uint8_t b = c.m.r.al();
    conwrite(c.m, &b, 1);
    return Call::served;
}

Call nomouse(Core &c, uint8_t) { // 33h
    c.m.r.ax = 0;
    return Call::served;
}

Call nothing(Core &, uint8_t) { // nothing to do, as DOS's own handlers
    return Call::served;
}

struct Table {
    Handler at[256] = {};
    Table() {
        at[0x00] = divide;
        at[0x06] = opcode;
        at[0x10] = bios<videocall>;
        at[0x15] = on<systemcall>;
        at[0x16] = bios<keyscall>;
        at[0x1A] = bios<clockcall>;
        for (uint8_t n : {0x05, 0x11, 0x12, 0x13, 0x14, 0x17, 0x19})
            at[n] = numbered<devicecall>;
        at[0x20] = programend;
        at[0x21] = dos;
        at[0x23] = breakexit;
        at[0x24] = criterror;
        at[0x25] = at[0x26] = numbered<absdisk>;
        at[0x27] = resident;
        at[0x29] = fastout;
        at[0x33] = nomouse;
        // The hardware interrupts but IRQ 0 and 13, whose devices never interrupt, and the
        // ones whose default handlers return.
        for (uint8_t n : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x70, 0x71, 0x72, 0x73,
                          0x74, 0x76, 0x77, 0x01, 0x02, 0x03, 0x04, 0x1B, 0x1C, 0x28, 0x2F})
            at[n] = nothing;
    }
};

const Table &table() {
    static const Table t;
    return t;
}

} // namespace

Call serve(Core &c, uint8_t n) {
    if (Handler f = table().at[n])
        return f(c, n);
    c.m.why = hex("unsupported interrupt %02Xh", n);
    return Call::fault;
}

} // namespace dos::machine
