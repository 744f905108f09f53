// The FAT12 and FAT16 reader: the boot sector's parameters, the file allocation table, and
// directories and files through their cluster chains.

#include "files/fat.h"

#include <algorithm>
#include <cstring>

namespace dos::host {

namespace {

uint16_t rd16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

uint32_t rd32(const uint8_t *p) {
    return rd16(p) | (uint32_t)rd16(p + 2) << 16;
}

bool power2(uint32_t v) {
    return v && !(v & (v - 1));
}

// The blank-padded field as a name, its trailing blanks dropped.
std::string field(const uint8_t *p, size_t n) {
    std::string s(reinterpret_cast<const char *>(p), n);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Whether a stored name can be part of a path: no control character, separator or dot in
// it ("." and ".." apart), and not empty.
bool spellable(const std::string &base, const std::string &ext) {
    if (base == "." || base == "..")
        return ext.empty();
    for (char c : base + ext)
        if ((unsigned char)c < 0x20 || c == '/' || c == '\\' || c == '.' || c == ':')
            return false;
    return !base.empty();
}

} // namespace

std::shared_ptr<const Fat> Fat::open(std::vector<uint8_t> image, std::string &why) {
    auto fat = std::make_shared<Fat>();
    fat->bytes = std::move(image);
    why = fat->check();
    if (!why.empty())
        return nullptr;
    return fat;
}

// The boot sector's parameters, each checked against the others and the image's size.
std::string Fat::check() {
    if (bytes.size() < 512)
        return "is shorter than a boot sector";
    const uint8_t *b = bytes.data();
    bps = rd16(b + 0x0B);
    spc = b[0x0D];
    uint16_t reserved = rd16(b + 0x0E);
    uint8_t nfats = b[0x10];
    rootentries = rd16(b + 0x11);
    total = rd16(b + 0x13) ? rd16(b + 0x13) : rd32(b + 0x20);
    mediabyte = b[0x15];
    uint32_t spf = rd16(b + 0x16);
    spt = rd16(b + 0x18);
    heads = rd16(b + 0x1A);
    if (bps < 512 || bps > 4096 || !power2(bps) || !power2(spc) || spc > 128 || reserved == 0 ||
        nfats == 0 || nfats > 4 || rootentries == 0 || total == 0 || spf == 0 ||
        (mediabyte != 0xF0 && mediabyte < 0xF8))
        return "has no valid FAT boot sector";
    uint32_t rootsectors = ((uint32_t)rootentries * 32 + bps - 1) / bps;
    rootstart = reserved + nfats * spf;
    datastart = rootstart + rootsectors;
    if (datastart >= total)
        return "has no valid FAT boot sector";
    clusters = (total - datastart) / spc;
    if (clusters == 0 || clusters >= 65525)
        return "has no FAT12 or FAT16 file system";
    fat16 = clusters >= 4085;
    if ((uint64_t)spf * bps * 8 < (uint64_t)(clusters + 2) * (fat16 ? 16 : 12))
        return "has a FAT too small for its clusters";
    // The first copy of the table that the image holds whole and that begins with the media
    // byte, as a sound one does; else the first one it holds.
    int chosen = -1;
    for (int i = 0; i < nfats; i++) {
        const uint8_t *f = at((uint64_t)(reserved + i * spf) * bps, (uint64_t)spf * bps);
        if (f && f[0] == mediabyte) {
            chosen = i;
            break;
        }
        if (f && chosen < 0)
            chosen = i;
    }
    if (chosen < 0)
        return "is too short to hold its FAT";
    fatstart = reserved + (uint32_t)chosen * spf;
    return "";
}

const uint8_t *Fat::at(uint64_t offset, uint64_t n) const {
    if (offset > bytes.size() || n > bytes.size() - offset)
        return nullptr;
    return bytes.data() + offset;
}

uint64_t Fat::clusteroffset(uint32_t cluster) const {
    return ((uint64_t)datastart + (uint64_t)(cluster - 2) * spc) * bps;
}

// The table's entry for a cluster in range (the table holds all of them, checked at open).
uint32_t Fat::next(uint32_t cluster) const {
    const uint8_t *f = bytes.data() + (uint64_t)fatstart * bps;
    if (fat16)
        return rd16(f + 2 * cluster);
    uint16_t v = rd16(f + cluster + cluster / 2);
    return cluster & 1 ? v >> 4 : v & 0xFFF;
}

bool Fat::chain(uint32_t first, uint32_t size, std::vector<uint32_t> &out) const {
    out.clear();
    uint64_t bytesper = (uint64_t)spc * bps;
    uint64_t want = (size + bytesper - 1) / bytesper;
    uint32_t end = fat16 ? 0xFFF8 : 0xFF8;
    std::vector<bool> seen(clusters + 2);
    for (uint32_t c = first; out.size() < want;) {
        if (c < 2 || c >= clusters + 2 || seen[c])
            return false; // free, reserved, bad, off the disk, or a loop
        seen[c] = true;
        out.push_back(c);
        uint32_t n = next(c);
        if (n >= end)
            return size == UINT32_MAX || out.size() == want;
        c = n;
    }
    return true;
}

long Fat::read(const std::vector<uint32_t> &chain, uint32_t size, uint64_t offset, uint8_t *buf,
               size_t n) const {
    if (offset >= size)
        return 0;
    n = (size_t)std::min<uint64_t>(n, size - offset);
    uint64_t bytesper = (uint64_t)spc * bps;
    size_t got = 0;
    while (got < n) {
        uint64_t pos = offset + got;
        uint64_t index = pos / bytesper, within = pos % bytesper;
        size_t k = (size_t)std::min<uint64_t>(n - got, bytesper - within);
        const uint8_t *p =
            index < chain.size() ? at(clusteroffset(chain[index]) + within, k) : nullptr;
        if (!p)
            return got ? (long)got : -1;
        std::memcpy(buf + got, p, k);
        got += k;
    }
    return (long)got;
}

bool Fat::entries(const uint8_t *p, size_t count, std::vector<FatEntry> &out, bool &ended) const {
    for (size_t i = 0; i < count; i++, p += 32) {
        if (p[0] == 0) {
            ended = true;
            return true;
        }
        if (p[0] == 0xE5 || (p[0x0B] & 0x3F) == 0x0F)
            continue; // deleted, or a piece of a long name
        uint8_t name[8];
        std::memcpy(name, p, 8);
        if (name[0] == 0x05)
            name[0] = 0xE5; // a name that begins with E5h
        std::string base = field(name, 8), ext = field(p + 8, 3);
        if (!spellable(base, ext))
            continue;
        FatEntry e;
        e.name = ext.empty() ? base : base + "." + ext;
        e.attr = p[0x0B];
        e.time = rd16(p + 0x16);
        e.date = rd16(p + 0x18);
        e.cluster = rd16(p + 0x1A);
        e.size = e.dir() ? 0 : rd32(p + 0x1C);
        out.push_back(e);
    }
    return true;
}

bool Fat::list(const FatDir &dir, std::vector<FatEntry> &out) const {
    out.clear();
    bool ended = false;
    if (dir.root) {
        for (uint32_t i = 0; i < rootentries && !ended; i++) {
            const uint8_t *p = at((uint64_t)rootstart * bps + 32ull * i, 32);
            if (!p)
                return false;
            entries(p, 1, out, ended);
        }
        return true;
    }
    std::vector<uint32_t> cl;
    bool sound = chain(dir.cluster, UINT32_MAX, cl);
    uint32_t bytesper = (uint32_t)spc * bps;
    for (uint32_t c : cl) {
        const uint8_t *p = at(clusteroffset(c), bytesper);
        if (!p)
            return false;
        entries(p, bytesper / 32, out, ended);
        if (ended)
            return true;
    }
    return sound;
}

FatDir Fat::into(const FatEntry &e) {
    return e.cluster == 0 ? FatDir{} : FatDir{false, e.cluster};
}

bool Fat::label(FatEntry &out) const {
    std::vector<FatEntry> all;
    list(FatDir{}, all);
    for (auto &e : all)
        if ((e.attr & 0x18) == 0x08) {
            out = e;
            return true;
        }
    return false;
}

uint32_t Fat::freeclusters() const {
    uint32_t n = 0;
    for (uint32_t c = 2; c < clusters + 2; c++)
        n += next(c) == 0;
    return n;
}

bool Fat::sectors(uint32_t lba, uint32_t n, uint8_t *out) const {
    const uint8_t *p = at((uint64_t)lba * bps, (uint64_t)n * bps);
    if (!p || lba + (uint64_t)n > total)
        return false;
    std::memcpy(out, p, (size_t)n * bps);
    return true;
}

} // namespace dos::host
