// The file services until theirs land: the standard handles 0-2 of each PSP, written and
// read through 40h/3Fh, IOCTL device information for them; nothing else served.

#include "machine/services.h"

#include <cstring>
#include <unistd.h>

namespace dos::machine {

namespace {

// The table is 20 bytes at offset 18h of the PSP: the index is the program's handle, the byte is
// 0-2 for a standard handle or FFh for a closed one.
uint8_t *jft(Machine &m, uint16_t psp) {
    return m.mem.at(Memory::lin(psp, 0x18), 20);
}

} // namespace

void stdhandles(Machine &m, uint16_t psp) {
    uint8_t *t = jft(m, psp);
    std::memset(t, 0xFF, 20);
    t[0] = 0;
    t[1] = 1;
    t[2] = 2;
}

// The child gets a copy, so closing its handles later leaves the parent's table as it was.
void inherithandles(Machine &m, uint16_t parent, uint16_t child) {
    std::memcpy(jft(m, child), jft(m, parent), 20);
}

void closehandles(Machine &m, uint16_t psp) {
    std::memset(jft(m, psp), 0xFF, 20);
}

Call filecall(Machine &m) {
    Regs &r = m.r;
    uint8_t ah = r.ah();
    if (ah != 0x3F && ah != 0x40 && ah != 0x44)
        return Call::unserved;
    // A handle of 20 or more never indexes the table: it reads as FFh and gets error 6 below, just
    // as a closed one does.
    uint8_t h = r.bx < 20 ? jft(m, m.psp)[r.bx] : 0xFF;
    if (h > 2) {
        r.fail(6);
        return Call::served;
    }
    if (ah == 0x44) {
        if (r.al() != 0)
            return Call::unserved;
        r.dx = h == 0 ? 0x80D1 : 0x80D2;
        r.ok();
        return Call::served;
    }
    uint8_t *buf = m.mem.at(Memory::lin(r.ds, r.dx), r.cx);
    if (!buf) {
        m.why = "buffer running off the end of memory";
        return Call::fault;
    }
    // Only entry 0 has input; a read through 1 or 2 succeeds with AX = 0, which DOS programs take
    // as end of file.
    if (ah == 0x3F) {
        r.ax = (uint16_t)(h == 0 ? stdinread(m, buf, r.cx) : 0);
    } else if (h == 2) {
        r.ax = (uint16_t)(::write(2, buf, r.cx) < 0 ? 0 : r.cx);
    } else {
        conwrite(m, buf, r.cx);
        r.ax = r.cx;
    }
    r.ok();
    return Call::served;
}

} // namespace dos::machine
