// DOS's data and the calls that read or set it: disk information (1Bh, 1Ch, 1Fh, 32h, 53h), the
// list of lists (52h), InDOS (34h), verify (2Eh, 54h), the switch character (37h), the
// allocation strategy and UMB link (58h), country and code page information (63h, 65h, 66h),
// the disk serial number (69h), the network calls of a DOS without a network (5Dh-5Fh), and
// the calls that DOS 5 keeps but that do nothing (0Dh, 18h, 1Dh, 1Eh, 20h, 64h).

#include "machine/kernel/calls.h"
#include "machine/kernel/dosdata.h"
#include "machine/kernel/files/filecalls.h"
#include "machine/kernel/processes/memory.h"

#include <cstring>

namespace dos::machine {

namespace {

// What ends a file name, in 65h/05h's layout.
const char badinname[] = ".\"/\\[]:|<>+=;,";

void far(Memory &m, uint32_t at, uint16_t seg, uint16_t off) {
    m.wr16(at, off);
    m.wr16(at + 2, seg);
}

// The registers' DS:BX (or ES:BX) at an offset of DOS's data.
void point(Regs &r, uint16_t &seg, uint16_t off) {
    seg = dosseg;
    r.bx = off;
}

} // namespace

uint8_t upcased(uint8_t c) {
    if (c >= 'a' && c <= 'z')
        return (uint8_t)(c - 32);
    if (c >= 0xA0 && c <= 0xAF) // CP866: а-п
        return (uint8_t)(c - 0x20);
    if (c >= 0xE0 && c <= 0xEF) // р-я
        return (uint8_t)(c - 0x50);
    if (c >= 0xF0 && c <= 0xF7) // Ё Є Ї Ў and their small letters
        return (uint8_t)(c & ~1u);
    return c;
}

void dosdatainit(Memory &m) {
    std::memset(m.base + dosdata(0), 0, dosdataend);
    m.wr8(dosdata(switchar), '/');
    m.wr8(dosdata(mediaid), 0xF8);
    // The list of lists: the first MCB before it, no DPBs chained (1Fh and 32h make one),
    // 512-byte sectors, 26 drive letters, and the NUL device's header at 22h.
    uint32_t sv = dosdata(sysvars);
    m.wr16(sv - 2, firstmcb);
    far(m, sv, dosseg, dpbat);
    for (uint32_t f : {4u, 8u, 0x0Cu, 0x12u, 0x16u, 0x1Au})
        far(m, sv + f, 0xFFFF, 0xFFFF);
    m.wr16(sv + 0x10, 512);
    m.wr8(sv + 0x20, 26);
    m.wr8(sv + 0x21, 26);
    far(m, sv + 0x22, 0xFFFF, 0xFFFF);
    m.wr16(sv + 0x26, 0x8004);
    std::memcpy(m.base + sv + 0x2A, "NUL     ", 8);
    uint32_t ft = dosdata(fileterm);
    size_t bad = sizeof badinname - 1;
    m.wr16(ft, (uint16_t)(8 + bad));
    const uint8_t head[] = {1, 0x00, 0xFF, 0, 0x00, 0x20, 2, (uint8_t)bad};
    std::memcpy(m.base + ft + 2, head, sizeof head);
    std::memcpy(m.base + ft + 2 + sizeof head, badinname, bad);
    m.wr16(dosdata(upcase), 0x80);
    m.wr16(dosdata(fileupcase), 0x80);
    m.wr16(dosdata(collate), 0x100);
    for (unsigned c = 0; c < 0x100; c++) {
        if (c >= 0x80) {
            m.wr8(dosdata(upcase) + 2 + c - 0x80, upcased((uint8_t)c));
            m.wr8(dosdata(fileupcase) + 2 + c - 0x80, (uint8_t)c); // names fold ASCII only
        }
        m.wr8(dosdata(collate) + 2 + c, upcased((uint8_t)c));
    }
}

Call nothing(Core &) {
    return Call::served;
}

// 18h, 1Dh, 1Eh, 20h: CP/M's calls that DOS keeps as nothing, AL 0.
Call cpmnull(Core &c) {
    c.m.r.setal(0);
    return Call::served;
}

// 1Bh, 1Ch: sectors per cluster in AL, bytes per sector in CX, clusters in DX, DS:BX the
// media byte; AL FFh for no disk.
Call allocinfo(Core &c) {
    Regs &r = c.m.r;
    Geometry g;
    if (!geometry(diskof(r.ah() == 0x1B ? 0 : (uint8_t)r.dx), g)) {
        r.setal(0xFF);
        return Call::served;
    }
    r.setal((uint8_t)g.spc);
    r.cx = 512;
    r.dx = g.clusters;
    point(r, r.ds, mediaid);
    return Call::served;
}

// 1Fh, 32h: DS:BX a drive's parameter block, as DOS 5 lays it out.
Call dpb(Core &c) {
    Regs &r = c.m.r;
    Memory &m = c.m.mem;
    int drive = diskof(r.ah() == 0x1F ? 0 : (uint8_t)r.dx);
    Geometry g;
    if (drive < 0 || !geometry(drive, g)) {
        r.setal(0xFF);
        return Call::served;
    }
    uint32_t d = dosdata(dpbat);
    std::memset(m.base + d, 0, 0x21);
    m.wr8(d, (uint8_t)drive);
    m.wr8(d + 1, (uint8_t)drive);
    m.wr16(d + 2, 512);
    m.wr8(d + 4, (uint8_t)(g.spc - 1));
    uint8_t shift = 0;
    while ((1u << shift) < g.spc)
        shift++;
    m.wr8(d + 5, shift);
    m.wr16(d + 6, 1);                               // reserved sectors
    m.wr8(d + 8, 2);                                // FATs
    m.wr16(d + 9, 512);                             // root entries
    m.wr16(d + 0x0B, (uint16_t)(1 + 2 * 256 + 32)); // first data sector
    m.wr16(d + 0x0D, (uint16_t)(g.clusters + 1));
    m.wr16(d + 0x0F, 256); // sectors per FAT
    m.wr16(d + 0x11, (uint16_t)(1 + 2 * 256));
    far(m, d + 0x13, 0xFFFF, 0xFFFF);
    m.wr8(d + 0x17, 0xF8);
    far(m, d + 0x19, 0xFFFF, 0xFFFF);
    m.wr16(d + 0x1D, 2);
    m.wr16(d + 0x1F, g.avail);
    r.setal(0);
    point(r, r.ds, dpbat);
    return Call::served;
}

// 53h: the BIOS parameter block at DS:SI made into a drive parameter block at ES:BP.
Call bpbtodpb(Core &c) {
    Regs &r = c.m.r;
    Memory &m = c.m.mem;
    uint32_t b = Memory::lin(r.ds, r.si), d = Memory::lin(r.es, r.bp);
    if (!m.span(b, 0x0D) || !m.span(d, 0x21))
        return fault(c.m, "parameter block outside memory");
    uint16_t bps = m.rd16(b), reserved = m.rd16(b + 3), roots = m.rd16(b + 6);
    uint16_t total = m.rd16(b + 8), perfat = m.rd16(b + 0x0B);
    uint8_t spc = m.rd8(b + 2), fats = m.rd8(b + 5);
    uint8_t shift = 0;
    while (spc && (1u << shift) < spc)
        shift++;
    uint16_t rootsec = (uint16_t)(reserved + fats * perfat);
    uint16_t datasec = (uint16_t)(rootsec + (bps ? (roots * 32u + bps - 1) / bps : 0));
    m.wr16(d + 2, bps);
    m.wr8(d + 4, (uint8_t)(spc ? spc - 1 : 0));
    m.wr8(d + 5, shift);
    m.wr16(d + 6, reserved);
    m.wr8(d + 8, fats);
    m.wr16(d + 9, roots);
    m.wr16(d + 0x0B, datasec);
    m.wr16(d + 0x0D, (uint16_t)(spc && total > datasec ? (total - datasec) / spc + 1 : 1));
    m.wr16(d + 0x0F, perfat);
    m.wr16(d + 0x11, rootsec);
    m.wr8(d + 0x17, m.rd8(b + 0x0A));
    m.wr8(d + 0x18, 0xFF); // not yet accessed
    return Call::served;
}

Call setverify(Core &c) {
    c.m.mem.wr8(dosdata(verifyon), c.m.r.al() ? 1 : 0);
    return Call::served;
}

Call getverify(Core &c) {
    c.m.r.setal(c.m.mem.rd8(dosdata(verifyon)));
    return Call::served;
}

Call indosflag(Core &c) {
    point(c.m.r, c.m.r.es, indos);
    return Call::served;
}

// 37h: 00h the switch character, 01h set it, 02h whether devices need \DEV\ (no: DL FFh),
// 03h set that (taken without effect); AL FFh for anything else.
Call switchchar(Core &c) {
    Regs &r = c.m.r;
    switch (r.al()) {
    case 0:
        r.dx = (uint16_t)((r.dx & 0xFF00) | c.m.mem.rd8(dosdata(switchar)));
        break;
    case 1:
        c.m.mem.wr8(dosdata(switchar), (uint8_t)r.dx);
        break;
    case 2:
        r.dx = (uint16_t)((r.dx & 0xFF00) | 0xFF);
        break;
    case 3:
        break;
    default:
        r.setal(0xFF);
        return Call::served;
    }
    r.setal(0);
    return Call::served;
}

Call listoflists(Core &c) {
    point(c.m.r, c.m.r.es, sysvars);
    return Call::served;
}

// 58h: the allocation strategy (first, best or last fit; the UMB bits mean nothing without
// UMBs) and the UMB link, which can only be off: no upper memory is there to link.
Call allocstrategy(Core &c) {
    Regs &r = c.m.r;
    Memory &m = c.m.mem;
    switch (r.al()) {
    case 0:
        r.ax = m.rd8(dosdata(strategy));
        return done(c.m);
    case 1:
        if ((r.bx & 0xFF3F) > 2 || (r.bx & 0xC0) == 0xC0)
            return fail(c.m, badfunction);
        m.wr8(dosdata(strategy), (uint8_t)(r.bx & 0x03));
        return done(c.m);
    case 2:
        r.setal(0);
        return done(c.m);
    case 3:
        return r.bx == 0 ? done(c.m) : fail(c.m, badfunction);
    default:
        return fail(c.m, badfunction);
    }
}

// 5Dh: of the server calls, 06h (DOS's swappable data: its flags) and 0Ah (set the
// extended error); the rest are the network's.
Call server(Core &c) {
    Regs &r = c.m.r;
    if (r.al() == 0x06) {
        r.ds = dosseg;
        r.si = criterr;
        r.cx = 0x20;
        r.dx = 0x02;
        return done(c.m);
    }
    if (r.al() == 0x0A) {
        uint32_t at = Memory::lin(r.ds, r.dx);
        if (!c.m.mem.span(at, 2))
            return fault(c.m, "parameter list outside memory");
        c.m.lasterr = Err(c.m.mem.rd16(at));
        return done(c.m);
    }
    return fail(c.m, badfunction);
}

// 5Eh, 5Fh without a network: no machine name (5E00h: CH 0), drives enabled and disabled
// as DOS 5 lets them be (5F07h, 5F08h), nothing else.
Call network(Core &c) {
    Regs &r = c.m.r;
    if (r.ax == 0x5E00) {
        r.cx &= 0x00FF;
        return done(c.m);
    }
    if (r.ax == 0x5F07 || r.ax == 0x5F08)
        return diskof((uint8_t)(r.dx + 1)) < 0 ? fail(c.m, baddrive) : done(c.m);
    return fail(c.m, badfunction);
}

// 63h: 00h the lead byte table (empty: no double-byte characters), 01h and 02h the interim
// console flag (off); AL FFh for anything else.
Call dbcstable(Core &c) {
    Regs &r = c.m.r;
    if (r.al() == 0) {
        r.ds = dosseg;
        r.si = dbcs;
        r.setal(0);
    } else if (r.al() == 1 || r.al() == 2) {
        r.dx &= 0xFF00;
        r.setal(0);
    } else {
        r.setal(0xFF);
    }
    return Call::served;
}

// 65h/01h: the extended country information into ES:DI, at most CX bytes.
static Call extcountry(Core &c) {
    Regs &r = c.m.r;
    Memory &m = c.m.mem;
    uint8_t info[41] = {1, 38, 0, 1, 0, (uint8_t)codepage, (uint8_t)(codepage >> 8)};
    Regs saved = r;
    r.ds = dosseg; // the 38h information through 38h itself, into DOS's scratch room
    r.dx = dpbat;
    r.ax = 0x3800;
    Call k = country(c);
    uint16_t bx = r.bx;
    r = saved;
    if (k != Call::served || bx != 1)
        return fail(c.m, nofile);
    std::memcpy(info + 7, m.base + dosdata(dpbat), 34);
    uint32_t to = Memory::lin(r.es, r.di);
    if (r.cx < 5)
        return fail(c.m, badfunction);
    uint16_t n = r.cx < sizeof info ? r.cx : (uint16_t)sizeof info;
    uint8_t *p = m.at(to, n);
    if (!p)
        return fault(c.m, "buffer outside memory");
    std::memcpy(p, info, n);
    r.cx = n;
    return done(c.m);
}

// 65h: extended country information (01h), pointers to its tables (02h, 04h-07h), and upper
// case of a character, a counted string or an ASCIIZ one (20h-22h, A0h-A2h for file names),
// and yes or no (23h: AX 1 yes, 0 no, 2 neither). Only the current country and code page.
Call countryinfo(Core &c) {
    Regs &r = c.m.r;
    Memory &m = c.m.mem;
    uint8_t al = r.al();
    const uint16_t tables[] = {0, 0, upcase, 0, fileupcase, fileterm, collate, dbcs};
    if (al == 0x01 || (al <= 0x07 && tables[al])) {
        if ((r.bx != 0xFFFF && r.bx != codepage) || (r.dx != 0xFFFF && r.dx != 1))
            return fail(c.m, nofile);
        if (al == 0x01)
            return extcountry(c);
        uint8_t *p = m.at(Memory::lin(r.es, r.di), 5);
        if (!p)
            return fault(c.m, "buffer outside memory");
        p[0] = al;
        far(m, Memory::lin(r.es, r.di) + 1, dosseg, tables[al]);
        r.cx = 5;
        return done(c.m);
    }
    bool names = al & 0x80;
    auto up = [&](uint8_t b) { return names && b >= 0x80 ? b : upcased(b); };
    switch (al & 0x7F) {
    case 0x20:
        r.dx = (uint16_t)((r.dx & 0xFF00) | up((uint8_t)r.dx));
        return done(c.m);
    case 0x21:
    case 0x22: {
        uint32_t at = Memory::lin(r.ds, r.dx);
        for (uint32_t i = 0;; i++) {
            if (al == 0x21 ? i == r.cx : m.span(at + i, 1) && m.rd8(at + i) == 0)
                break;
            if (!m.span(at + i, 1))
                return fault(c.m, "string outside memory");
            m.wr8(at + i, up(m.rd8(at + i)));
        }
        return done(c.m);
    }
    case 0x23: {
        uint8_t b = upcased((uint8_t)r.dx);
        r.ax = b == 'Y' ? 1 : b == 'N' ? 0 : 2;
        return done(c.m);
    }
    default:
        return fail(c.m, badfunction);
    }
}

// 66h: the code page, active and system alike; only it can be set.
Call codepages(Core &c) {
    Regs &r = c.m.r;
    if (r.al() == 1) {
        r.bx = r.dx = codepage;
        return done(c.m);
    }
    if (r.al() == 2)
        return r.bx == codepage ? done(c.m) : fail(c.m, nofile);
    return fail(c.m, badfunction);
}

// 69h: 00h a disk's serial number, label and file system into DS:DX (the host keeps none:
// 0, NO NAME, FAT16); 01h, setting them, is refused.
Call serial(Core &c) {
    Regs &r = c.m.r;
    if (r.al() > 1)
        return fail(c.m, badfunction);
    if (diskof((uint8_t)r.bx) < 0)
        return fail(c.m, baddrive);
    if (r.al() == 1)
        return fail(c.m, denied);
    uint8_t *p = c.m.mem.at(Memory::lin(r.ds, r.dx), 25);
    if (!p)
        return fault(c.m, "buffer outside memory");
    std::memset(p, 0, 6);
    std::memcpy(p + 6, "NO NAME    FAT16   ", 19);
    return done(c.m);
}

} // namespace dos::machine
