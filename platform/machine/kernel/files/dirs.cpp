// The disk, DTA and directory calls, and the calls on a file by name: delete, attributes,
// rename.

#include "dos.h"
#include "files/attrib.h"
#include "files/dosfile.h"
#include "files/image.h"
#include "machine/kernel/files/filecalls.h"

#include <algorithm>

namespace dos::machine {

namespace {

// The DTA as the program last set it, so that 2Fh hands back its own segment and offset.
struct Dtaset {
    uint16_t seg = 0, off = 0;
};
Dtaset &dtaset() {
    static Dtaset d;
    return d;
}

// A directory's DOS text below its disk's root, in DOS's upper case.
std::string below(const std::vector<std::string> &parts) {
    std::string s;
    for (size_t i = 0; i < parts.size(); i++)
        s += (i ? "\\" : "") + upper(parts[i]);
    return s;
}

} // namespace

// 0Eh: AL the number of drive letters, 26, as DOS reports with every letter available (a
// disk may be set up at any of them).
Call diskselect(Machine &m) {
    dos::setdisk(m.r.dx & 0xFF);
    m.r.setal(26);
    return Call::served;
}

Call getdta(Machine &m) {
    Dtaset d = dtaset();
    if (Memory::lin(d.seg, d.off) != m.dta) { // set by the core, at PSP:80h or so
        d.seg = (uint16_t)(m.dta >> 4);
        d.off = (uint16_t)(m.dta & 15);
        if (m.dta == Memory::lin(m.psp, 0x80))
            d = Dtaset{m.psp, 0x80};
    }
    m.r.es = d.seg;
    m.r.bx = d.off;
    return Call::served;
}

// An image's own clusters and sectors, as DOS reads them from its boot sector and FAT.
static bool imagegeometry(const host::Fat &fat, Geometry &g) {
    g.spc = (uint16_t)(fat.clustersectors() * (fat.sectorsize() / 512));
    g.clusters = (uint16_t)fat.clustercount();
    g.avail = (uint16_t)fat.freeclusters();
    return true;
}

bool geometry(int drive, Geometry &g) {
    if (const host::Fat *fat = host::inserted(drive))
        return imagegeometry(*fat, g);
    uint64_t total = 0, avail = 0;
    if (drive < 0 || !host::space(host::disks().disk[drive].root, total, avail))
        return false;
    uint64_t spc = 1;
    while (spc < 64 && total / (512 * spc) > 0xFFFF)
        spc *= 2;
    uint64_t clusters = std::min<uint64_t>(total / (512 * spc), 0xFFFF);
    g.spc = (uint16_t)spc;
    g.clusters = (uint16_t)clusters;
    g.avail = (uint16_t)std::min<uint64_t>(avail / (512 * spc), clusters);
    return true;
}

// 36h: 512-byte sectors in clusters of up to 64 and at most 65535 clusters, as DOS reports
// a disk of 2 GiB at most; AX FFFFh for no disk.
Call freespace(Machine &m) {
    Geometry g;
    if (!geometry(diskof((uint8_t)m.r.dx), g)) {
        m.r.ax = 0xFFFF;
        m.lasterr = baddrive;
        return Call::served;
    }
    m.r.ax = g.spc;
    m.r.bx = g.avail;
    m.r.cx = 512;
    m.r.dx = g.clusters;
    return Call::served;
}

// Whether a directory is its disk's current directory or lies on the way to it, now or for a
// program waiting for this one (the installer, whose deletions are to happen there).
bool inuse(const host::Resolved &dir) {
    auto under = [&](const host::Disks &d) {
        const auto &cwd = d.disk[dir.drive].cwd;
        return cwd.size() >= dir.parts.size() &&
               std::equal(dir.parts.begin(), dir.parts.end(), cwd.begin());
    };
    return under(host::disks()) ||
           std::any_of(host::waiting().begin(), host::waiting().end(), under);
}

Call newdir(Machine &m) {
    Target t;
    Call c = Call::served;
    if (!target(m, dsdx(m), Want::fresh, t, c))
        return c;
    if (t.exists || t.dev != Device::none || host::readonlydisk(t.r.drive))
        return fail(m, denied);
    if (below(t.r.parts).size() > maxdir)
        return fail(m, nopath);
    Err code = host::makedir(t.r.host);
    return code ? fail(m, code) : done(m);
}

// Whether the path at addr names an existing file (no directory, no device).
static bool namesfile(Machine &m, uint32_t addr) {
    Target t;
    Err code;
    return pathat(m, addr, Want::existing, t, code) && !code && t.dev == Device::none && t.exists &&
           !host::examine(t.r.host).dir;
}

// 3Ah: a file is refused with 5, as DOS finds it but not as a directory.
Call deldir(Machine &m) {
    Target t;
    Call c = Call::served;
    if (namesfile(m, dsdx(m)))
        return fail(m, denied);
    if (!target(m, dsdx(m), Want::folder, t, c))
        return c;
    if (t.r.parts.empty() || host::readonlydisk(t.r.drive))
        return fail(m, denied); // a root, or a read-only disk
    if (inuse(t.r))
        return fail(m, curdir);
    Err code = host::removedir(t.r.host);
    return code ? fail(m, code) : done(m);
}

Call setdir(Machine &m) {
    Target t;
    Call c = Call::served;
    if (!target(m, dsdx(m), Want::folder, t, c))
        return c;
    if (below(t.r.parts).size() > maxdir)
        return fail(m, nopath);
    if (dos::chdir(host::dospath(t.r.drive, t.r.parts).c_str()) != 0)
        return fail(m, nopath);
    return done(m);
}

// A file by name, for delete and attributes: devices and directories are no files.
static bool file(Machine &m, Target &t, Call &c) {
    if (!target(m, dsdx(m), Want::existing, t, c))
        return false;
    if (t.dev != Device::none) {
        c = fail(m, nofile);
        return false;
    }
    return true;
}

// 41h: a directory is not found (2), as DOS's delete looks for files alone.
Call delfile(Machine &m) {
    Target t;
    Call c = Call::served;
    if (!file(m, t, c))
        return c;
    if (host::examine(t.r.host).dir)
        return fail(m, nofile);
    if (host::readonlydisk(t.r.drive))
        return fail(m, denied);
    Err code = host::removefile(t.r.host);
    return code ? fail(m, code) : done(m);
}

// The entry of 43h: a file, or a directory also where the path ends at one (a root, "C:",
// a name followed by a backslash), which DOS answers with 10h and a runtime's check for a
// directory relies on.
static bool attributed(Machine &m, Target &t, Call &c) {
    Err code;
    if (!pathat(m, dsdx(m), Want::existing, t, code)) {
        c = Call::fault;
        return false;
    }
    Target dir;
    Err dircode;
    if (code == nofile && pathat(m, dsdx(m), Want::folder, dir, dircode) && !dircode) {
        t = dir;
        return true;
    }
    if (!code && t.dev != Device::none)
        code = nofile;
    if (code)
        c = fail(m, code);
    return !code;
}

// 43h: read-only is a file without write bits, directory the entry's type; hidden, system
// and archive are kept as the host can (files/attrib.h). Directory and volume label cannot
// be set.
Call attributes(Machine &m) {
    uint8_t al = m.r.al();
    if (al > 1)
        return fail(m, badfunction);
    Target t;
    Call c = Call::served;
    if (!attributed(m, t, c))
        return c;
    host::Entry e = host::examine(t.r.host);
    if (!e.exists)
        return fail(m, nofile);
    if (al == 0) {
        m.r.ax = m.r.cx = host::dosattrib(t.r.host, e);
        return done(m);
    }
    if ((m.r.cx & 0x08) || ((m.r.cx & 0x10) && !e.dir) || t.r.parts.empty() ||
        host::readonlydisk(t.r.drive))
        return fail(m, denied); // a root has no entry to keep them in
    Err code = host::setattrib(t.r.host, e, (uint8_t)m.r.cx);
    return code ? fail(m, code) : done(m);
}

Call getdir(Machine &m) {
    int drive = diskof((uint8_t)m.r.dx);
    if (drive < 0)
        return fail(m, baddrive);
    std::string text = below(host::disks().disk[drive].cwd);
    if (text.size() > maxdir)
        return fail(m, nopath); // a start directory deeper than a DOS program could make
    uint8_t *out = m.mem.at(Memory::lin(m.r.ds, m.r.si), (uint32_t)text.size() + 1);
    if (!out)
        return fault(m, "buffer outside memory");
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return done(m);
}

// 56h: DS:DX to ES:DI, also into another directory of the same disk; a directory only
// within its own, and not while it is a current directory or on the way to one.
Call renfile(Machine &m) {
    Target from, to;
    Call c = Call::served;
    if (!file(m, from, c) || !target(m, Memory::lin(m.r.es, m.r.di), Want::fresh, to, c))
        return c;
    if (from.r.drive != to.r.drive)
        return fail(m, otherdisk);
    if (to.exists || to.dev != Device::none || from.r.parts.empty() || to.r.parts.empty() ||
        host::readonlydisk(from.r.drive))
        return fail(m, denied);
    bool samedir = std::equal(from.r.parts.begin(), from.r.parts.end() - 1, to.r.parts.begin(),
                              to.r.parts.end() - 1);
    if (host::examine(from.r.host).dir && (!samedir || inuse(from.r)))
        return fail(m, denied);
    Err code = host::renameentry(from.r.host, to.r.host);
    return code ? fail(m, code) : done(m);
}

int diskof(uint8_t number) {
    int drive = number == 0 ? host::disks().current : number - 1;
    return drive < 26 && host::disks().disk[drive].present ? drive : -1;
}

Call currentdisk(Machine &m) {
    m.r.setal((uint8_t)dos::getdisk());
    return Call::served;
}

Call setdta(Machine &m) {
    m.dta = dsdx(m);
    dtaset() = Dtaset{m.r.ds, m.r.dx};
    return Call::served;
}

} // namespace dos::machine
