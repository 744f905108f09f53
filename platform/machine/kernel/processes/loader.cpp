// Loading a program as DOS's exec does: its environment block, its PSP, then a COM image at
// PSP:100h or an EXE's load module after the PSP with its relocations applied. Everything
// read from the image is checked against the image and against memory first, so that no
// image, however made, gets a write outside the program's own blocks.

#include "machine/bios/bios.h"
#include "machine/kernel/files/filecalls.h"
#include "machine/kernel/processes/memory.h"
#include "machine/kernel/processes/processes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dos::machine {

namespace {

uint16_t paras(uint32_t bytes) {
    return (uint16_t)((bytes + 15) / 16);
}

uint16_t word(const uint8_t *p, size_t at) {
    return (uint16_t)(p[at] | p[at + 1] << 8);
}

// The largest free block, allocated whole when at least need paragraphs (and at most want).
Err grab(Memory &m, uint32_t need, uint32_t want, uint16_t &seg, uint16_t &size) {
    uint16_t largest;
    if (mcballoc(m, 0xFFFF, 0, seg, largest) == chainbroken)
        return chainbroken;
    if (need > largest)
        return nomemory;
    size = (uint16_t)(want < largest ? want : largest);
    return mcballoc(m, size, 0xFFFF, seg, largest);
}

// The block's owner and its name in the MCB (the program's base name, as DOS 4 and later).
void own(Memory &m, uint16_t seg, uint16_t owner, const std::string &path) {
    uint32_t mcb = (seg - 1) * 16u;
    m.wr16(mcb + 1, owner);
    size_t slash = path.find_last_of("\\:");
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    base = base.substr(0, base.find('.'));
    for (size_t i = 0; i < 8; i++)
        m.wr8(mcb + 8 + (uint32_t)i, i < base.size() ? (uint8_t)base[i] : 0);
}

// Arguments as DOS's FCB parse sees them: words of the tail between blanks.
std::string argument(const std::string &tail, int which) {
    size_t at = 0;
    for (int i = 0;; i++) {
        at = tail.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            return "";
        size_t end = tail.find_first_of(" \t", at);
        if (i == which)
            return tail.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end;
    }
}

// The FCB at fcb from an argument, through a scratch copy at the end of the PSP's tail area;
// returns FFh when its drive names no disk.
uint8_t fcbfrom(Memory &m, uint32_t psp, uint32_t fcb, const std::string &arg) {
    uint8_t scratch[128];
    std::memcpy(scratch, m.base + psp + 0x80, sizeof scratch);
    std::string text = arg.substr(0, 126) + "\r";
    std::memcpy(m.base + psp + 0x80, text.data(), text.size());
    uint32_t used;
    uint8_t al = parsefcb(m, psp + 0x80, fcb, 1, used);
    std::memcpy(m.base + psp + 0x80, scratch, sizeof scratch);
    return al == 0xFF ? 0xFF : 0;
}

void buildpsp(Memory &m, uint16_t psp, uint16_t size, uint16_t envseg, const Start &s, Entry &e) {
    uint32_t p = psp * 16u;
    std::memset(m.base + p, 0, 0x100);
    m.wr16(p, 0x20CD);
    m.wr16(p + 2, (uint16_t)(psp + size));
    for (uint8_t v = 0x22; v <= 0x24; v++) {
        uint32_t vec = vector(m, v);
        m.wr16(p + 0x0A + (v - 0x22) * 4u, (uint16_t)vec);
        m.wr16(p + 0x0C + (v - 0x22) * 4u, (uint16_t)(vec >> 16));
    }
    m.wr16(p + 0x16, s.parent);
    std::memset(m.base + p + 0x18, 0xFF, 20);
    m.wr16(p + 0x2C, envseg);
    m.wr16(p + 0x32, 20);
    m.wr16(p + 0x34, 0x18);
    m.wr16(p + 0x36, psp);
    m.wr16(p + 0x40, 0x0005); // the DOS version a program is told
    m.wr8(p + 0x50, 0xCD);
    m.wr8(p + 0x51, 0x21);
    m.wr8(p + 0x52, 0xCB);
    std::memset(m.base + p + 0x5C, 0, 0x24);
    uint8_t a1 = fcbfrom(m, p, p + 0x5C, argument(s.tail, 0));
    uint8_t a2 = fcbfrom(m, p, p + 0x6C, argument(s.tail, 1));
    e.ax = (uint16_t)(a2 << 8 | a1);
    size_t n = s.tail.size() > 126 ? 126 : s.tail.size();
    m.wr8(p + 0x80, (uint8_t)n);
    std::memcpy(m.base + p + 0x81, s.tail.data(), n);
    m.wr8(p + 0x81 + (uint32_t)n, '\r');
}

Err loadcom(Memory &m, const uint8_t *img, size_t n, uint16_t &psp, uint16_t &size, Entry &e) {
    if (n > 0xFF00)
        return nomemory; // a COM image takes one segment with its PSP and stack
    Err err = grab(m, paras(0x100 + (uint32_t)n + 0x100), 0xFFFF, psp, size); // all there is
    if (err)
        return err;
    std::memcpy(m.base + psp * 16u + 0x100, img, n);
    e.cs = e.ss = psp;
    e.ip = 0x100;
    e.sp = size >= 0x1000 ? 0xFFFE : (uint16_t)(size * 16 - 2);
    m.wr16(psp * 16u + e.sp, 0);
    return noerror;
}

// An EXE header's load module: where it starts in the file and how long it is.
Err module(const uint8_t *img, size_t n, uint32_t &header, uint32_t &size) {
    if (n < 0x1C)
        return badformat;
    uint32_t pages = word(img, 4), last = word(img, 2), relocs = word(img, 6);
    uint32_t table = word(img, 0x18);
    header = word(img, 8) * 16u;
    if (pages == 0 || last > 512 || header < 0x1C || header > n)
        return badformat;
    uint32_t total = pages * 512 - (last ? 512 - last : 0);
    if (total < header || table + relocs * 4 > n)
        return badformat;
    if (total > n)
        return badformat; // the header claims more than the file holds
    size = total - header;
    return noerror;
}

// Adds base to each relocated word of the module of size bytes at seg; badformat when one
// lies outside it.
Err relocate(Memory &m, const uint8_t *img, uint16_t seg, uint32_t size, uint16_t base) {
    uint32_t relocs = word(img, 6), table = word(img, 0x18);
    for (uint32_t i = 0; i < relocs; i++) {
        uint32_t at = word(img, table + i * 4) + word(img, table + i * 4 + 2) * 16u;
        if (at + 2 > size)
            return badformat;
        m.wr16(seg * 16u + at, (uint16_t)(m.rd16(seg * 16u + at) + base));
    }
    return noerror;
}

bool exeimage(const uint8_t *img, size_t n) {
    return n >= 2 && ((img[0] == 'M' && img[1] == 'Z') || (img[0] == 'Z' && img[1] == 'M'));
}

Err loadexe(Memory &m, const uint8_t *img, size_t n, uint16_t &psp, uint16_t &size, Entry &e) {
    uint32_t header, bytes;
    if (module(img, n, header, bytes))
        return badformat;
    uint32_t need = 0x10 + paras(bytes) + word(img, 0x0A);
    uint32_t want = 0x10 + paras(bytes) + word(img, 0x0C);
    if (need > 0xFFFF)
        return nomemory;
    Err err = grab(m, need, want > need ? (want > 0xFFFF ? 0xFFFF : want) : need, psp, size);
    if (err)
        return err;
    uint16_t seg = (uint16_t)(psp + 0x10);
    std::memcpy(m.base + seg * 16u, img + header, bytes);
    if (relocate(m, img, seg, bytes, seg))
        return badformat;
    e.cs = (uint16_t)(seg + word(img, 0x16));
    e.ip = word(img, 0x14);
    e.ss = (uint16_t)(seg + word(img, 0x0E));
    e.sp = word(img, 0x10);
    return noerror;
}

} // namespace

Err overlay(Memory &m, const uint8_t *image, size_t n, uint16_t seg, uint16_t factor) {
    if (n == 0)
        return badformat; // an empty image holds no program (and no bytes to copy)
    bool exe = exeimage(image, n);
    uint32_t header = 0, size = (uint32_t)n;
    if (exe && module(image, n, header, size))
        return badformat;
    if (seg < firstmcb || seg * 16u + size > memtop * 16u)
        return badformat;
    std::vector<uint8_t> was(m.base + seg * 16u, m.base + seg * 16u + size);
    std::memcpy(m.base + seg * 16u, image + header, size);
    if (exe && relocate(m, image, seg, size, factor)) {
        std::copy(was.begin(), was.end(), m.base + seg * 16u);
        return badformat;
    }
    return noerror;
}

Err load(Machine &mach, const uint8_t *image, size_t n, const Start &s, Entry &out) {
    Memory &m = mach.mem;
    if (n == 0)
        return badformat; // an empty image holds no program (and no bytes to copy)
    std::string block = s.env;
    block += '\0';
    block += '\1';
    block += '\0';
    block += s.path;
    block += '\0';
    if (block.size() > 0x8000)
        return badenv;
    // A refused image leaves memory as it was: blocks cut, merged or written come back.
    uint32_t from = firstmcb * 16u, to = memtop * 16u;
    std::vector<uint8_t> was(m.base + from, m.base + to);
    uint16_t envseg, largest, psp = 0, size = 0;
    Err err = mcballoc(m, paras((uint32_t)block.size()), 0xFFFF, envseg, largest);
    if (!err) {
        std::memcpy(m.base + envseg * 16u, block.data(), block.size());
        err = exeimage(image, n) ? loadexe(m, image, n, psp, size, out)
                                 : loadcom(m, image, n, psp, size, out);
    }
    if (err) {
        std::copy(was.begin(), was.end(), m.base + from);
        return err;
    }
    own(m, envseg, psp, s.path);
    own(m, psp, psp, s.path);
    out.psp = psp;
    buildpsp(m, psp, size, envseg, s, out);
    return noerror;
}

} // namespace dos::machine
