// 67h, set handle count: the running program's job file table of BX entries, in its PSP for
// 20 or fewer, else in a memory block of its own; the open handles move with it.

#include "machine/kernel/files/filecalls.h"
#include "machine/kernel/files/handles.h"
#include "machine/kernel/processes/memory.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dos::machine {

namespace {

// The tables this call gave, by program: a later 67h or the program's end gives them back.
std::vector<std::pair<uint16_t, uint16_t>> &given() { // PSP, segment
    static std::vector<std::pair<uint16_t, uint16_t>> g;
    return g;
}

// Gives back the table at seg if it is one of psp's from this call.
void giveback(Machine &m, uint16_t psp, uint16_t seg) {
    auto &g = given();
    auto at = std::find(g.begin(), g.end(), std::make_pair(psp, seg));
    if (at == g.end())
        return;
    mcbfree(m.mem, seg);
    g.erase(at);
}

} // namespace

Call handlecount(Machine &m) {
    unsigned n = m.r.bx;
    Table t = table(m, m.psp);
    if (!t.at)
        return fault(m, "handle table outside memory");
    for (unsigned h = n; h < t.size; h++)
        if (sftof(m, (uint16_t)h) >= 0)
            return fail(m, toomany); // an open handle would be lost
    std::vector<uint8_t> old(t.at, t.at + t.size);
    uint32_t p = Memory::lin(m.psp, 0);
    uint16_t oldseg = m.mem.rd16(p + 0x36), oldoff = m.mem.rd16(p + 0x34);
    uint16_t seg = m.psp, off = 0x18, size = jftsize;
    if (n > jftsize) {
        uint16_t largest = 0;
        if (mcballoc(m.mem, (uint16_t)((n + 15) / 16), m.psp, seg, largest))
            return fail(m, nomemory);
        given().emplace_back(m.psp, seg);
        off = 0;
        size = (uint16_t)n;
    }
    uint8_t *to = m.mem.base + Memory::lin(seg, off);
    std::fill(to, to + size, unused);
    std::copy(old.begin(), old.begin() + std::min<size_t>(old.size(), size), to);
    m.mem.wr16(p + 0x32, size);
    m.mem.wr16(p + 0x34, off);
    m.mem.wr16(p + 0x36, seg);
    if (oldoff == 0)
        giveback(m, m.psp, oldseg);
    return done(m);
}

void forgettables(uint16_t psp) {
    auto &g = given();
    g.erase(std::remove_if(g.begin(), g.end(), [&](auto &e) { return e.first == psp; }), g.end());
}

void forgettables() {
    given().clear();
}

} // namespace dos::machine
