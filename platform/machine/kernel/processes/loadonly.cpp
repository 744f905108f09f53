// 4Bh AL=1, load without running, as a debugger asks: exec has loaded the child; its entry
// goes into the parameter block and its PSP becomes the current one. The parent goes on at
// once; when the child, started by the parent, ends, the parent goes on after its 4Bh again,
// as DOS returns through the child's INT 22h address. A parent that ends first (after 50h
// back to its own PSP) takes the child, never started, with it.

#include "machine/kernel/calls.h"
#include "machine/kernel/processes/processes.h"

namespace dos::machine {

Call loadonly(Core &c, const Entry &e, uint32_t block) {
    Memory &m = c.m.mem;
    m.wr16(block + 0x0E, e.sp);
    m.wr16(block + 0x10, e.ss);
    m.wr16(block + 0x12, e.ip);
    m.wr16(block + 0x14, e.cs);
    c.m.r.ax = 0;
    c.m.r.ok();
    c.parents.push_back(Frame{c.m.r, c.m.dta, e.psp});
    c.m.psp = e.psp;
    c.m.dta = Memory::lin(e.psp, 0x80);
    return Call::served;
}

} // namespace dos::machine
