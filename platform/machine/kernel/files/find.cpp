// Find first and find next (4Eh, 4Fh). The DTA's first 21 bytes hold where a search stands,
// as DOS keeps it there: the drive, the 11-byte template, the attributes asked for, the index
// of the next entry and the number of the search. The directory's 8.3 entries are read once
// at find first and kept under that number, so that each find next goes on where the last
// stopped, from the program's DTA or a copy of it.
//
// DTA: 00h drive, 01h template, 0Ch attributes, 0Dh index (low word), 0Fh search number,
// 13h index (high word); 15h attribute found, 16h time, 18h date, 1Ah size, 1Eh name.

#include "files/attrib.h"
#include "files/dosfile.h"
#include "files/image.h"
#include "machine/kernel/files/filecalls.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dos::machine {

namespace {

struct Item {
    std::string name;   // the DOS name, upper case
    std::string host;   // the host entry
    bool label = false; // the disk's volume label
};

struct Search {
    uint32_t number = 0;
    uint16_t psp = 0;
    uint64_t used = 0; // when it was last used, to give up the oldest
    int drive = 0;
    std::string dir; // host directory
    std::vector<Item> items;
};

// Searches kept at once: a program that starts more loses its oldest.
constexpr size_t kept = 8;
constexpr uint32_t dtasize = 0x2B;

std::vector<Search> &searches() {
    static std::vector<Search> s;
    return s;
}

uint64_t tick() {
    static uint64_t t = 0;
    return ++t;
}

// The directory's entries that a DOS program can see, by name; a name that several host
// spellings share once, the one resolution gives. Below a root, "." and ".." first. An
// image's are in their order on the disk, as DOS finds them on a FAT disk.
std::vector<Item> listing(const host::Resolved &dir, const std::vector<std::string> &names) {
    std::vector<Item> items;
    for (auto &n : names)
        if (valid83(n) && device(n) == Device::none) // a device's name is never a file's
            items.push_back(Item{upper(n), n});
    if (host::imagepath(dir.host)) {
        if (!dir.parts.empty()) {
            items.insert(items.begin(), Item{"..", ".."});
            items.insert(items.begin(), Item{".", "."});
        }
        return items;
    }
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.name != b.name ? a.name < b.name : a.host < b.host;
    });
    auto same = [](const Item &a, const Item &b) { return a.name == b.name; };
    items.erase(std::unique(items.begin(), items.end(), same), items.end());
    if (!dir.parts.empty()) {
        items.insert(items.begin(), Item{"..", ".."});
        items.insert(items.begin(), Item{".", "."});
    }
    return items;
}

Search *numbered(uint32_t number) {
    for (auto &s : searches())
        if (s.number == number && number != 0)
            return &s;
    return nullptr;
}

void forget(uint32_t number) {
    auto &all = searches();
    all.erase(
        std::remove_if(all.begin(), all.end(), [&](const Search &s) { return s.number == number; }),
        all.end());
}

uint32_t rd16(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

uint32_t rd32(const uint8_t *p) {
    return rd16(p) | rd16(p + 2) << 16;
}

void wr16(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void wr32(uint8_t *p, uint32_t v) {
    wr16(p, v);
    wr16(p + 2, v >> 16);
}

std::string hostof(const Search &s, const Item &item) {
    return item.host == "." ? s.dir : s.dir + "/" + item.host;
}

// What an item is, or exists false when it has gone or leads off the disk.
host::Entry entryof(const Search &s, const Item &item) {
    host::Entry label;
    std::string name;
    if (item.label)
        return host::disklabel(s.drive, name, label) && upper(name) == item.name ? label
                                                                                 : host::Entry{};
    std::string host = hostof(s, item);
    if (item.host != ".." && !host::contains(s.drive, host))
        return host::Entry{};
    return host::examine(host);
}

// Fills the DTA with the next entry from its index on that fits its template and its
// attributes: normal files always, directories, hidden and system entries when asked, the
// disk's volume label when asked, FIFOs and devices never. No more: 12h, and the search is
// over.
Call next(Machine &m, Search &s, uint8_t *dta) {
    s.used = tick();
    uint32_t index = rd16(dta + 0x0D) | rd16(dta + 0x13) << 16;
    const char *tmpl = reinterpret_cast<const char *>(dta + 1);
    uint8_t want = dta[0x0C];
    for (; index < s.items.size(); index++) {
        const Item &item = s.items[index];
        if (!fits(tmpl, item.name))
            continue;
        host::Entry e = entryof(s, item);
        if (!(e.regular || e.dir || item.label))
            continue; // gone, off the disk, or no file a DOS program can open
        bool dots = item.host == "." || item.host == "..";
        uint8_t attr = dots ? 0x10 : host::dosattrib(hostof(s, item), e); // DOS's own entries
        if (!shown(attr, want))
            continue;
        wr16(dta + 0x0D, index + 1);
        wr16(dta + 0x13, (index + 1) >> 16);
        dta[0x15] = attr;
        wr32(dta + 0x16, host::stampof(e));
        wr32(dta + 0x1A, e.dir ? 0 : (uint32_t)std::min<uint64_t>(e.size, 0xFFFFFFFF));
        std::memset(dta + 0x1E, 0, 13);
        std::memcpy(dta + 0x1E, item.name.data(), item.name.size());
        m.r.ax = 0;
        return done(m);
    }
    forget(s.number);
    return fail(m, nomore);
}

Call first(Machine &m, uint8_t *dta) {
    Target t;
    Err code;
    if (!pathat(m, Memory::lin(m.r.ds, m.r.dx), Want::search, t, code))
        return Call::fault;
    char tmpl[11];
    if (!code && !pattern(t.last, tmpl))
        code = nopath;
    std::vector<std::string> names;
    if (!code && !host::listdir(t.r.host, names))
        code = nopath;
    if (code)
        return fail(m, code);
    std::string label;
    host::Entry labelentry;
    bool haslabel = (m.r.cx & 0x08) && t.r.parts.empty() &&
                    host::disklabel(t.r.drive, label, labelentry) && fits(tmpl, upper(label));
    if ((m.r.cx & 0xFF) == 0x08 && !haslabel)
        return fail(m, nomore); // the volume label alone: none on this disk, or not asked here
    static uint32_t numbers = 0;
    Search s;
    s.number = ++numbers ? numbers : ++numbers;
    s.psp = m.psp;
    s.drive = t.r.drive;
    s.dir = t.r.host;
    s.items = (m.r.cx & 0xFF) == 0x08 ? std::vector<Item>{} : listing(t.r, names);
    if (haslabel)
        s.items.insert(s.items.begin(), Item{upper(label), "", true});
    auto &all = searches();
    if (all.size() >= kept)
        all.erase(std::min_element(all.begin(), all.end(), [](const Search &a, const Search &b) {
            return a.used < b.used;
        }));
    all.push_back(std::move(s));
    std::memset(dta, 0, 0x15);
    dta[0] = (uint8_t)(t.r.drive + 1);
    std::memcpy(dta + 1, tmpl, 11);
    dta[0x0C] = (uint8_t)m.r.cx;
    wr32(dta + 0x0F, all.back().number);
    return next(m, all.back(), dta);
}

} // namespace

Call findcall(Machine &m) {
    uint8_t *dta = m.mem.at(m.dta, dtasize);
    if (!dta)
        return fault(m, "DTA outside memory");
    if (m.r.ah() == 0x4E)
        return first(m, dta);
    Search *s = numbered(rd32(dta + 0x0F));
    return s ? next(m, *s, dta) : fail(m, nomore);
}

void endsearches(uint16_t psp) {
    auto &all = searches();
    all.erase(std::remove_if(all.begin(), all.end(), [&](const Search &s) { return s.psp == psp; }),
              all.end());
}

void endsearches() {
    searches().clear();
}

} // namespace dos::machine
