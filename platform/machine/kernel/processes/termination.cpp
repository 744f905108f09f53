// The end of a program: its vectors 22h-24h back from its PSP, its handles closed and its
// memory freed, then its parent goes on after its 4Bh, or the run is over. A resident program
// keeps its memory but not its files: unlike DOS, nothing it opened stays reachable.

#include "machine/kernel/files/handles.h"
#include "machine/kernel/processes/memory.h"
#include "machine/kernel/processes/processes.h"

namespace dos::machine {

void terminate(Core &c, uint8_t code, uint8_t type) {
    Memory &m = c.m.mem;
    uint32_t p = Memory::lin(c.m.psp, 0);
    for (uint8_t v = 0x22; v <= 0x24; v++) {
        m.wr16(v * 4u, m.rd16(p + 0x0A + (v - 0x22) * 4u));
        m.wr16(v * 4u + 2, m.rd16(p + 0x0C + (v - 0x22) * 4u));
    }
    closehandles(c.m, c.m.psp);
    if (type != 3)
        mcbfreeowner(m, c.m.psp);
    uint16_t status = (uint16_t)(type << 8 | code);
    // A child that 4Bh AL=1 loaded and that never ran goes with the parent ending now.
    while (!c.parents.empty() && c.parents.back().child != c.m.psp &&
           m.rd16(Memory::lin(c.parents.back().child, 0x16)) == c.m.psp) {
        uint16_t child = c.parents.back().child;
        closehandles(c.m, child);
        mcbfreeowner(m, child);
        c.parents.pop_back();
    }
    if (c.parents.empty()) {
        c.done = true;
        c.status = status;
        return;
    }
    c.m.psp = m.rd16(p + 0x16);
    c.m.r = c.parents.back().r;
    c.m.dta = c.parents.back().dta;
    c.parents.pop_back();
    c.m.r.ok();
    c.childstatus = status;
}

} // namespace dos::machine
