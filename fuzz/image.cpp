// The FAT reader on any bytes as a disk image: the boot sector checked, then every
// directory listed (a tree as deep as DOS's paths can go), every file read through its chain,
// the label, the free clusters and every sector read.
//
// Whatever the bytes: nothing is read outside them (the sanitizers see to that), every
// listing and read ends, a read never gives more than was asked or than the file holds, and
// every name listed can be part of a DOS path.

#include "check.h"
#include "files/fat.h"

#include <cstdint>
#include <vector>

namespace {

using dos::host::Fat;
using dos::host::FatDir;
using dos::host::FatEntry;

void readfile(const Fat &fat, const FatEntry &e) {
    std::vector<uint32_t> chain;
    fat.chain(e.cluster, e.size, chain);
    uint8_t buf[4096];
    uint64_t pos = 0;
    for (long n; (n = fat.read(chain, e.size, pos, buf, sizeof buf)) > 0;) {
        fz::require((size_t)n <= sizeof buf && pos + (uint64_t)n <= e.size,
                    "a read within the file");
        pos += (uint64_t)n;
    }
}

// A directory that holds itself, more than once, makes the tree endless: the walk visits a
// bounded number of directories, as every path a program gives is finite.
void walk(const Fat &fat, const FatDir &dir, int &budget) {
    if (budget-- <= 0)
        return;
    std::vector<FatEntry> entries;
    fat.list(dir, entries);
    for (const FatEntry &e : entries) {
        fz::require(!e.name.empty() && e.name.find('/') == std::string::npos, "a path's name",
                    e.name);
        if (e.name == "." || e.name == ".." || (e.attr & 0x08))
            continue;
        if (e.dir())
            walk(fat, Fat::into(e), budget);
        else if (!e.dir())
            readfile(fat, e);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string why;
    auto fat = Fat::open(std::vector<uint8_t>(data, data + size), why);
    fz::require(!fat == !why.empty(), "a refusal says why");
    if (!fat)
        return 0;
    int budget = 64;
    walk(*fat, FatDir{}, budget);
    FatEntry label;
    fat->label(label);
    fz::require(fat->freeclusters() <= fat->clustercount(), "free clusters counted on the disk");
    std::vector<uint8_t> sector(fat->sectorsize());
    for (uint32_t lba = 0; lba < fat->totalsectors() && lba < 4096; lba++)
        fat->sectors(lba, 1, sector.data());
    return 0;
}
