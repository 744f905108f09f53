// INT 13h on the floppy drives A: and B: (BIOS drives 00h and 01h) when they hold images:
// reset, status, CHS sector reads, drive parameters from the image's boot sector, the drive
// type of a floppy drive with a change line and the media change after a swap. The image is
// read only: writes and formats say the disk is write-protected. The geometry comes from a
// boot sector that nothing vouches for: a sector number, head or count it does not allow,
// and a buffer that would run off memory, fail the call before a byte is copied.

#include "machine/bios/disk13.h"
#include "files/image.h"

namespace dos::machine {

namespace {

constexpr uint32_t diskstatus = 0x441;
// The BIOS's status codes.
constexpr uint8_t badcommand = 0x01, protect = 0x03, notfound = 0x04, changedline = 0x06,
                  boundary = 0x09;

// CHS geometry as the BIOS gives it: at most 63 sectors a track, 256 heads, 1024 cylinders.
struct Chs {
    uint32_t spt = 0, heads = 0, cylinders = 0;
};

bool chsof(const host::Fat &fat, Chs &g) {
    g.spt = fat.tracksectors();
    g.heads = fat.sides();
    if (g.spt == 0 || g.spt > 63 || g.heads == 0 || g.heads > 256)
        return false;
    g.cylinders = fat.totalsectors() / (g.spt * g.heads);
    return g.cylinders >= 1 && g.cylinders <= 1024;
}

// The CMOS drive type of the drive that takes such a disk: 360K, 1.2M, 720K, 1.44M, 2.88M.
uint8_t drivetype(const Chs &g) {
    if (g.spt >= 36)
        return 0x06;
    if (g.spt >= 18)
        return 0x04;
    if (g.spt >= 15)
        return 0x02;
    return g.cylinders > 40 ? 0x03 : 0x01;
}

uint8_t imagedrives() {
    return (uint8_t)((host::inserted(0) ? 1 : 0) + (host::inserted(1) ? 1 : 0));
}

// 02h: AL sectors from cylinder CH (and CL's top bits), head DH, sector CL (1 on) into ES:BX.
uint8_t readchs(Machine &m, const host::Fat &fat) {
    Regs &r = m.r;
    Chs g;
    uint32_t count = r.al(), sector = r.cx & 0x3Fu, head = r.dx >> 8;
    uint32_t cylinder = (r.cx >> 8) | (r.cx & 0xC0u) << 2;
    if (count == 0)
        return badcommand;
    if (!chsof(fat, g) || sector == 0 || sector > g.spt || head >= g.heads ||
        cylinder >= g.cylinders)
        return notfound;
    uint32_t lba = (cylinder * g.heads + head) * g.spt + sector - 1;
    uint8_t *to = m.mem.at(Memory::lin(r.es, r.bx), count * fat.sectorsize());
    if (!to)
        return boundary;
    return fat.sectors(lba, count, to) ? 0 : notfound;
}

// 08h: the last cylinder, head and sector, the drive type, the count of floppy drives, and
// the diskette parameter table that INT 1Eh points at.
uint8_t parameters(Machine &m, const host::Fat &fat) {
    Regs &r = m.r;
    Chs g;
    if (!chsof(fat, g))
        return badcommand;
    uint32_t last = g.cylinders - 1;
    r.bx = drivetype(g);
    r.cx = (uint16_t)((last & 0xFF) << 8 | (last >> 8) << 6 | g.spt);
    r.dx = (uint16_t)((g.heads - 1) << 8 | imagedrives());
    r.es = m.mem.rd16(0x1E * 4 + 2);
    r.di = m.mem.rd16(0x1E * 4);
    r.setal(0);
    return 0;
}

uint8_t serve(Machine &m, host::ImageDisk &d) {
    const host::Fat &fat = *d.fats[d.in];
    switch (m.r.ah()) {
    case 0x00:
        return 0;
    case 0x01:
        return m.mem.rd8(diskstatus);
    case 0x02:
        return readchs(m, fat);
    case 0x03:
    case 0x05:
        return protect;
    case 0x08:
        return parameters(m, fat);
    case 0x15:
        return 0x02; // a floppy drive with a change line
    case 0x16: {
        bool was = d.changed;
        d.changed = false;
        return was ? changedline : 0;
    }
    default:
        return badcommand;
    }
}

} // namespace

bool imagefloppy(uint8_t drive) {
    return drive < 2 && host::imagedisk(drive);
}

Call floppycall(Machine &m) {
    Regs &r = m.r;
    uint8_t ah = r.ah();
    uint8_t status = serve(m, *host::imagedisk(r.dx & 0xFF));
    r.setah(status);
    if (ah == 0x15) { // the type is the answer, not a status
        r.ok();
        return Call::served;
    }
    if (ah != 0x01)
        m.mem.wr8(diskstatus, status);
    r.flags = (uint16_t)(status ? r.flags | 1 : r.flags & ~1u);
    return Call::served;
}

} // namespace dos::machine
