// Conventional memory as DOS keeps it: a chain of memory control blocks ('M', the last 'Z'),
// each with its owner's PSP (0 free) and its size in paragraphs. First, best or last fit, as
// the strategy in DOS's data says (58h); free neighbours are merged as the chain is walked.

#include "machine/kernel/processes/memory.h"
#include "machine/kernel/dosdata.h"

namespace dos::machine {

namespace {

struct Mcb {
    Memory *mp;
    uint16_t seg;
    uint32_t at() const {
        return seg * 16u;
    }
    uint8_t kind() const {
        return mp->rd8(at());
    }
    uint16_t owner() const {
        return mp->rd16(at() + 1);
    }
    uint16_t size() const {
        return mp->rd16(at() + 3);
    }
    bool last() const {
        return kind() == 'Z';
    }
    bool valid() const {
        return kind() == 'M' || kind() == 'Z';
    }
    uint16_t next() const {
        return (uint16_t)(seg + 1 + size());
    }
    void set(uint8_t k, uint16_t own, uint16_t paras) {
        mp->wr8(at(), k);
        mp->wr16(at() + 1, own);
        mp->wr16(at() + 3, paras);
    }
};

// A block of the chain that is whole: valid, and not running past the end of memory.
bool sound(const Mcb &b) {
    return b.valid() && (uint32_t)b.seg + 1 + b.size() <= memtop;
}

// Merges the free blocks that follow b into it.
bool merge(Mcb b) {
    while (b.owner() == 0 && !b.last()) {
        Mcb n{b.mp, b.next()};
        if (!sound(n))
            return false;
        if (n.owner() != 0)
            break;
        b.set(n.kind(), 0, (uint16_t)(b.size() + 1 + n.size()));
    }
    return true;
}

// Cuts b to paras paragraphs, the rest a free block after it.
void cut(Mcb b, uint16_t paras) {
    if (b.size() <= paras)
        return;
    Mcb rest{b.mp, (uint16_t)(b.seg + 1 + paras)};
    rest.set(b.kind(), 0, (uint16_t)(b.size() - paras - 1));
    b.set('M', b.owner(), paras);
}

} // namespace

void mcbinit(Memory &m) {
    dosdatainit(m);
    Mcb{&m, firstmcb}.set('Z', 0, (uint16_t)(memtop - firstmcb - 1));
}

bool mcbchain(const Memory &cm) {
    Memory &m = const_cast<Memory &>(cm);
    for (Mcb b{&m, firstmcb};; b.seg = b.next()) {
        if (!sound(b))
            return false;
        if (b.last())
            return b.next() == memtop;
    }
}

Err mcballoc(Memory &m, uint16_t paras, uint16_t owner, uint16_t &seg, uint16_t &largest) {
    uint8_t how = m.rd8(dosdata(strategy));
    largest = 0;
    Mcb pick{&m, 0};
    for (Mcb b{&m, firstmcb};; b.seg = b.next()) {
        if (!sound(b) || !merge(b))
            return chainbroken;
        bool fits = b.owner() == 0 && b.size() >= paras;
        if (fits && (pick.seg == 0 || how == 2 || (how == 1 && b.size() < pick.size())))
            pick = b;
        if (b.owner() == 0 && b.size() > largest)
            largest = b.size();
        if (b.last() || (fits && how == 0))
            break;
    }
    if (pick.seg == 0)
        return nomemory;
    if (how == 2 && pick.size() > paras) { // last fit takes the top of the block
        cut(pick, (uint16_t)(pick.size() - paras - 1));
        pick.seg = pick.next();
    } else {
        cut(pick, paras);
    }
    pick.set(pick.kind(), owner, pick.size());
    seg = (uint16_t)(pick.seg + 1);
    return noerror;
}

// The block whose MCB is just below seg, if seg is one of the chain's.
static bool find(Memory &m, uint16_t seg, Mcb &out) {
    for (Mcb b{&m, firstmcb};; b.seg = b.next()) {
        if (!sound(b))
            return false;
        if (b.seg + 1 == seg) {
            out = b;
            return true;
        }
        if (b.last() || b.seg + 1 > seg)
            return false;
    }
}

Err mcbfree(Memory &m, uint16_t seg) {
    Mcb b{&m, 0};
    if (!mcbchain(m))
        return chainbroken;
    if (!find(m, seg, b))
        return badblock;
    b.set(b.kind(), 0, b.size());
    return noerror;
}

Err mcbresize(Memory &m, uint16_t seg, uint16_t paras, uint16_t &largest) {
    Mcb b{&m, 0};
    if (!mcbchain(m))
        return chainbroken;
    if (!find(m, seg, b))
        return badblock;
    uint16_t owner = b.owner(), old = b.size();
    b.set(b.kind(), 0, b.size()); // as a free block, it takes in its free neighbours
    merge(b);
    largest = b.size();
    bool fits = b.size() >= paras;
    cut(b, fits ? paras : old);
    b.set(b.kind(), owner, b.size());
    if (!fits)
        return nomemory;
    // What was given back joins any free block after it.
    if (!b.last())
        merge(Mcb{&m, b.next()});
    return noerror;
}

void mcbfreeowner(Memory &m, uint16_t owner) {
    if (!mcbchain(m))
        return;
    for (Mcb b{&m, firstmcb};; b.seg = b.next()) {
        if (b.owner() == owner)
            b.set(b.kind(), 0, b.size());
        if (b.last())
            return;
    }
}

} // namespace dos::machine
