// PSPs that a program makes itself: 26h (a copy of its own) and 55h (a child's, with the
// handles a child inherits, which then becomes the current PSP).

#include "machine/bios/bios.h"
#include "machine/kernel/calls.h"
#include "machine/kernel/files/handles.h"

#include <algorithm>
#include <cstring>

namespace dos::machine {

namespace {

// Copies the running program's PSP to seg, with the vectors of 22h-24h as they now are and
// an empty handle table of its own; false when it would not lie in memory.
bool copypsp(Core &c, uint16_t seg, uint16_t top) {
    Memory &m = c.m.mem;
    uint32_t from = Memory::lin(c.m.psp, 0), to = Memory::lin(seg, 0);
    if (!m.span(to, 0x100) || !m.span(from, 0x100))
        return false;
    std::memmove(m.base + to, m.base + from, 0x100);
    m.wr16(to + 2, top);
    for (uint8_t v = 0x22; v <= 0x24; v++) {
        uint32_t vec = vector(m, v);
        m.wr16(to + 0x0A + (v - 0x22) * 4u, (uint16_t)vec);
        m.wr16(to + 0x0C + (v - 0x22) * 4u, (uint16_t)(vec >> 16));
    }
    std::memset(m.base + to + 0x18, 0xFF, 20);
    m.wr16(to + 0x32, 20);
    m.wr16(to + 0x34, 0x18);
    m.wr16(to + 0x36, seg);
    return true;
}

} // namespace

// 26h: DX the new PSP's segment; its memory size is the running program's. Handles are not
// shared with the copy: the machine counts each handle's references.
Call newpsp(Core &c) {
    uint16_t top = c.m.mem.rd16(Memory::lin(c.m.psp, 2));
    if (!copypsp(c, c.m.r.dx, top))
        return fault(c.m, "PSP outside memory");
    return Call::served;
}

// 55h: DX the child's PSP, SI its memory size; it inherits the handles and becomes the
// current PSP.
Call childpsp(Core &c) {
    uint16_t parent = c.m.psp, seg = c.m.r.dx;
    if (!copypsp(c, seg, c.m.r.si))
        return fault(c.m, "PSP outside memory");
    c.m.mem.wr16(Memory::lin(seg, 0x16), parent);
    inherithandles(c.m, parent, seg);
    c.m.psp = seg;
    return Call::served;
}

} // namespace dos::machine
