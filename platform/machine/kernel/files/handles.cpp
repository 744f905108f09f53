// DOS file handles: the system file table with its reference counts, and the job file table
// of each PSP (at PSP:18h, 20 entries, FFh free; PSP:32h its size, PSP:34h where it lies, so
// that a program that moved and enlarged it is followed), and 67h, which sets its size.

#include "machine/kernel/files/handles.h"
#include "dos.h"
#include "files/dosfile.h"
#include "machine/kernel/files/filecalls.h"
#include "machine/kernel/processes/memory.h"
#include "sys.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dos::machine {

namespace {

FileTable *current = nullptr; // the running machine's

std::array<Open, 100> &entries() {
    return current->entries;
}

void closeentry(Open &o) {
    if (o.kind == Open::file) {
        if (o.dated)
            host::settime(o.fd, o.mtime); // a date set by 57h after the last write stands
        host::closefile(o.fd);
    }
    o = Open{};
}

} // namespace

FileTable::FileTable() : outer(current) {
    current = this;
}

FileTable::~FileTable() {
    for (Open &o : entries)
        closeentry(o);
    endsearches();
    forgettables();
    current = outer;
}

int sftnew(const Open &o) {
    if (!current)
        return -1;
    auto &t = entries();
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i].kind == Open::free) {
            t[i] = o;
            t[i].refs = 0;
            return (int)i;
        }
    }
    return -1;
}

Open &sft(int index) {
    return entries()[(size_t)index];
}

void sftrelease(int index) {
    Open &o = sft(index);
    if (--o.refs > 0)
        return;
    closeentry(o);
}

int sftopen() {
    if (!current)
        return 0;
    int n = 0;
    for (auto &o : entries())
        n += o.kind != Open::free;
    return n;
}

void sftendowner(uint16_t psp) {
    if (!current)
        return;
    for (Open &o : entries())
        if (o.kind != Open::free && o.owner == psp)
            closeentry(o);
}

Table table(Machine &m, uint16_t psp) {
    uint32_t p = Memory::lin(psp, 0);
    Table t;
    t.size = m.mem.rd16(p + 0x32);
    t.at = m.mem.at(Memory::lin(m.mem.rd16(p + 0x36), m.mem.rd16(p + 0x34)), t.size);
    return t;
}

static bool inuse(uint8_t index) {
    return current && index < entries().size() && entries()[index].kind != Open::free;
}

int sftof(Machine &m, uint16_t h) {
    Table t = table(m, m.psp);
    if (!t.at)
        return -2;
    return h < t.size && inuse(t.at[h]) ? t.at[h] : -1;
}

int handleroom(Machine &m) {
    Table t = table(m, m.psp);
    if (!t.at)
        return -2;
    for (unsigned h = 0; h < t.size; h++)
        if (t.at[h] == unused)
            return (int)h;
    return -1;
}

int handlenew(Machine &m, int index) {
    int h = handleroom(m);
    if (h >= 0) {
        table(m, m.psp).at[h] = (uint8_t)index;
        sft(index).refs++;
        if (!sft(index).owner)
            sft(index).owner = m.psp;
    }
    return h;
}

// Gives psp a job file table of its own at PSP:18h, all free.
static uint8_t *owntable(Machine &m, uint16_t psp) {
    uint32_t p = Memory::lin(psp, 0);
    m.mem.wr16(p + 0x32, jftsize);
    m.mem.wr16(p + 0x34, 0x18);
    m.mem.wr16(p + 0x36, psp);
    uint8_t *t = m.mem.base + p + 0x18;
    for (unsigned h = 0; h < jftsize; h++)
        t[h] = unused;
    return t;
}

// An entry for handles of a device, referred to by count handles.
static uint8_t devicenew(Open::Kind kind, int count) {
    Open o;
    o.kind = kind;
    if (kind == Open::out) { // a file the program writes into, on the current disk
        o.access = 1;
        o.drive = dos::getdisk();
    }
    int index = sftnew(o);
    if (index < 0)
        return unused;
    sft(index).refs = count;
    return (uint8_t)index;
}

void stdhandles(Machine &m, uint16_t psp) {
    uint8_t *t = owntable(m, psp);
    if (sys::isatty(1)) {
        t[0] = t[1] = devicenew(Open::con, 2);
    } else {
        t[0] = devicenew(Open::con, 1);
        t[1] = devicenew(Open::out, 1);
    }
    t[2] = devicenew(Open::err, 1);
    t[3] = t[4] = devicenew(Open::nul, 2);
}

void inherithandles(Machine &m, uint16_t parent, uint16_t child) {
    Table from = table(m, parent);
    uint8_t *to = owntable(m, child);
    for (unsigned h = 0; from.at && h < from.size && h < jftsize; h++) {
        uint8_t index = from.at[h];
        if (inuse(index) && sft(index).inherit) {
            to[h] = index;
            sft(index).refs++;
        }
    }
}

void closehandles(Machine &m, uint16_t psp) {
    Table t = table(m, psp);
    for (unsigned h = 0; t.at && h < t.size; h++) {
        if (inuse(t.at[h]))
            sftrelease(t.at[h]);
        t.at[h] = unused;
    }
    sftendowner(psp); // also those its handle table no longer names
    endsearches(psp);
    forgettables(psp);
}

// 67h, set handle count: the running program's job file table of BX entries, in its PSP for
// 20 or fewer, else in a memory block of its own; the open handles move with it.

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
