// The FCB file calls: open, close, create (0Fh, 10h, 16h), search (11h, 12h), delete and
// rename with wildcards (13h, 17h), sequential and random records (14h, 15h, 21h, 22h, 27h,
// 28h), file size and random record (23h, 24h). An FCB names a file in its drive's current
// directory by its 11-byte name; each name goes through the same path rule as the handle
// calls (8.3, case, devices, disks). A call opens the host file for itself and closes it
// again, so an FCB holds no host file and none is left open whatever the program does.
//
// FCB: 00h drive (0 the current), 01h name and extension, 0Ch current block, 0Eh record size,
// 10h file size, 14h date, 16h time, 18h-1Fh DOS's own (here: the search's next index),
// 20h current record, 21h random record. An extended FCB has FFh, 5 bytes and the attributes
// before it.

#include "files/attrib.h"
#include "files/disks.h"
#include "files/dosfile.h"
#include "files/image.h"
#include "machine/console.h"
#include "machine/kernel/files/filecalls.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dos::machine {

namespace {

struct Fcb {
    uint32_t at = 0;    // the FCB proper
    uint32_t ext = 0;   // its extended header, 0 when none
    uint8_t attr = 0;   // the extended FCB's attributes
    bool valid = false; // false when it runs off memory
};

Fcb fcbat(Machine &m, uint32_t addr) {
    Fcb f;
    if (!m.mem.span(addr, 1))
        return f;
    if (m.mem.rd8(addr) == 0xFF) {
        f.ext = addr;
        f.attr = m.mem.span(addr, 7) ? m.mem.rd8(addr + 6) : 0;
        addr += 7;
    }
    f.at = addr;
    f.valid = m.mem.span(addr, 0x25);
    return f;
}

uint8_t *bytes(Machine &m, uint32_t at) {
    return m.mem.base + at;
}

int driveof(Machine &m, const Fcb &f) {
    return diskof(m.mem.rd8(f.at));
}

// The 11-byte name field at at as a DOS name: base, then a dot and the extension if any.
std::string fieldname(Machine &m, uint32_t at) {
    std::string base(reinterpret_cast<const char *>(m.mem.base + at), 8);
    std::string ext(reinterpret_cast<const char *>(m.mem.base + at + 8), 3);
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    return ext.empty() ? base : base + "." + ext;
}

// The DOS text of a name in the drive's current directory.
std::string textof(int drive, const std::string &name) {
    return std::string(1, (char)('A' + drive)) + ":" + name;
}

uint16_t recsize(Machine &m, const Fcb &f) {
    uint16_t n = m.mem.rd16(f.at + 0x0E);
    return n ? n : 128;
}

uint32_t randomrec(Machine &m, const Fcb &f) {
    uint32_t r = m.mem.rd16(f.at + 0x21) | (uint32_t)m.mem.rd16(f.at + 0x23) << 16;
    return recsize(m, f) >= 64 ? r & 0xFFFFFF : r;
}

void setrandom(Machine &m, const Fcb &f, uint32_t r) {
    m.mem.wr16(f.at + 0x21, (uint16_t)r);
    m.mem.wr8(f.at + 0x23, (uint8_t)(r >> 16));
    if (recsize(m, f) < 64)
        m.mem.wr8(f.at + 0x24, (uint8_t)(r >> 24));
}

uint32_t currentrec(Machine &m, const Fcb &f) {
    return m.mem.rd16(f.at + 0x0C) * 128u + m.mem.rd8(f.at + 0x20);
}

void setcurrent(Machine &m, const Fcb &f, uint32_t rec) {
    m.mem.wr16(f.at + 0x0C, (uint16_t)(rec / 128));
    m.mem.wr8(f.at + 0x20, (uint8_t)(rec % 128));
}

// The file the FCB names, placed as want says; false when it names none (or a wildcard).
bool place(Machine &m, const Fcb &f, Want want, Target &t) {
    int drive = driveof(m, f);
    std::string name = fieldname(m, f.at + 1);
    if (drive < 0 || name.empty() || name.find('?') != std::string::npos)
        return false;
    return !locate(textof(drive, name), want, t);
}

void describeinto(Machine &m, const Fcb &f, const Target &t) {
    host::Entry e = t.dev == Device::none ? host::examine(t.r.host) : host::Entry{};
    if (m.mem.rd8(f.at) == 0)
        m.mem.wr8(f.at, (uint8_t)(t.r.drive + 1));
    m.mem.wr16(f.at + 0x0C, 0);
    m.mem.wr16(f.at + 0x0E, 128);
    uint32_t size = (uint32_t)std::min<uint64_t>(e.size, 0xFFFFFFFF);
    m.mem.wr16(f.at + 0x10, (uint16_t)size);
    m.mem.wr16(f.at + 0x12, (uint16_t)(size >> 16));
    uint32_t packed = host::stampof(e);
    m.mem.wr16(f.at + 0x14, (uint16_t)(packed >> 16));
    m.mem.wr16(f.at + 0x16, (uint16_t)packed);
    std::memset(bytes(m, f.at + 0x18), 0, 8);
}

Call answer(Machine &m, uint8_t al) {
    m.r.setal(al);
    return Call::served;
}

// The names of the drive's current directory that fit the template at tmpl, with the host
// entries the path rule gives them, in find's order.
struct Match {
    std::string name;
    Target t;
};
std::vector<Match> matches(int drive, const char *tmpl, uint8_t want) {
    std::vector<Match> out;
    Target dir;
    std::vector<std::string> names;
    if (locate(textof(drive, "."), Want::folder, dir) || !host::listdir(dir.r.host, names))
        return out;
    for (auto &n : names)
        if (valid83(n))
            n = upper(n);
        else
            n.clear();
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string &n : names) {
        Match k{n, {}};
        if (n.empty() || !fits(tmpl, n) || locate(textof(drive, n), Want::existing, k.t))
            continue;
        host::Entry e = host::examine(k.t.r.host);
        if ((e.regular || e.dir) && shown(host::dosattrib(k.t.r.host, e), want))
            out.push_back(k);
    }
    return out;
}

// 11h with an extended FCB of attributes 08h: the volume label of the drive, once, its 11
// characters in the entry's name; FFh for a disk without one and for 12h.
Call label(Machine &m, const Fcb &f, int drive, const char *tmpl, bool first) {
    std::string name;
    host::Entry e;
    if (!first || !host::disklabel(drive, name, e))
        return answer(m, 0xFF);
    size_t dot = name.find('.');
    std::string label = name.substr(0, dot);
    label.resize(8, ' ');
    label += dot == std::string::npos ? "" : name.substr(dot + 1);
    label.resize(11, ' ');
    bool fit = true;
    for (int i = 0; i < 11; i++)
        fit = fit && (tmpl[i] == '?' || host::fold(tmpl[i]) == label[(size_t)i]);
    if (!fit)
        return answer(m, 0xFF);
    uint8_t *d = m.mem.at(m.dta, 7 + 33);
    if (!d)
        return fault(m, "DTA outside memory");
    std::memset(d, 0, 7 + 33);
    d[0] = 0xFF;
    d[6] = f.attr;
    d[7] = (uint8_t)(drive + 1);
    std::memcpy(d + 8, label.data(), 11);
    d[8 + 11] = 0x08;
    return answer(m, 0);
}

// 11h, 12h: the next entry from the search's index on, into the DTA as an FCB of its own
// (extended when the search's was): drive, then the 32-byte directory entry.
Call search(Machine &m, const Fcb &f, bool first) {
    int drive = driveof(m, f);
    if (drive < 0)
        return answer(m, 0xFF);
    char tmpl[11];
    std::memcpy(tmpl, bytes(m, f.at + 1), 11);
    uint32_t index = first ? 0 : m.mem.rd16(f.at + 0x0C);
    if (f.ext && f.attr == 0x08)
        return label(m, f, drive, tmpl, first);
    std::vector<Match> all = matches(drive, tmpl, f.ext ? f.attr : 0);
    if (index >= all.size())
        return answer(m, 0xFF);
    const Match &k = all[index];
    m.mem.wr16(f.at + 0x0C, (uint16_t)(index + 1));
    uint32_t n = f.ext ? 7 + 33 : 33;
    uint8_t *d = m.mem.at(m.dta, n);
    if (!d)
        return fault(m, "DTA outside memory");
    std::memset(d, 0, n);
    if (f.ext) {
        d[0] = 0xFF;
        d[6] = f.attr;
        d += 7;
    }
    host::Entry e = host::examine(k.t.r.host);
    d[0] = (uint8_t)(drive + 1);
    char name[11];
    pattern(k.name, name);
    std::memcpy(d + 1, name, 11);
    d[1 + 11] = host::dosattrib(k.t.r.host, e);
    uint32_t packed = host::stampof(e);
    uint32_t size = e.dir ? 0 : (uint32_t)std::min<uint64_t>(e.size, 0xFFFFFFFF);
    uint8_t *entry = d + 1;
    entry[0x16] = (uint8_t)packed;
    entry[0x17] = (uint8_t)(packed >> 8);
    entry[0x18] = (uint8_t)(packed >> 16);
    entry[0x19] = (uint8_t)(packed >> 24);
    for (int i = 0; i < 4; i++)
        entry[0x1C + i] = (uint8_t)(size >> (8 * i));
    return answer(m, 0);
}

// 13h: every file that fits; FFh when none was deleted.
Call remove(Machine &m, const Fcb &f) {
    int drive = driveof(m, f);
    if (drive < 0 || host::readonlydisk(drive))
        return answer(m, 0xFF);
    char tmpl[11];
    std::memcpy(tmpl, bytes(m, f.at + 1), 11);
    int gone = 0;
    for (const Match &k : matches(drive, tmpl, 0))
        gone += host::removefile(k.t.r.host) == noerror;
    return answer(m, gone ? 0 : 0xFF);
}

// 17h: the old name at 01h, the new at 11h, where a ? keeps the old name's character.
Call rename(Machine &m, const Fcb &f) {
    int drive = driveof(m, f);
    if (drive < 0 || host::readonlydisk(drive))
        return answer(m, 0xFF);
    char tmpl[11], to[11];
    std::memcpy(tmpl, bytes(m, f.at + 1), 11);
    std::memcpy(to, bytes(m, f.at + 0x11), 11);
    int moved = 0;
    for (const Match &k : matches(drive, tmpl, 0)) {
        char old[11], made[11];
        pattern(k.name, old);
        for (int i = 0; i < 11; i++)
            made[i] = to[i] == '?' ? old[i] : to[i];
        Target dest;
        std::string base(made, 8), ext(made + 8, 3);
        base.erase(base.find_last_not_of(' ') + 1);
        ext.erase(ext.find_last_not_of(' ') + 1);
        std::string name = ext.empty() ? base : base + "." + ext;
        if (name.empty() || locate(textof(drive, name), Want::fresh, dest) || dest.exists ||
            dest.dev != Device::none)
            continue;
        moved += host::renameentry(k.t.r.host, dest.r.host) == noerror;
    }
    return answer(m, moved ? 0 : 0xFF);
}

// Reads or writes count records from record rec on: AL as DOS gives it (0 all, 1 end of
// file with nothing, 2 the DTA would wrap its segment, 3 a last record read in part and
// padded with zeros; for writes 1 the disk is full), with done the records moved.
uint8_t records(Machine &m, const Fcb &f, uint32_t rec, uint32_t count, bool writing,
                uint32_t &done) {
    done = 0;
    uint16_t size = recsize(m, f);
    uint32_t total = size * count;
    if ((m.dta & 0xF) + total > 0x10000)
        return 2;
    uint8_t *buf = m.mem.at(m.dta, total);
    if (!buf)
        return 2;
    Target t;
    if (!place(m, f, Want::existing, t))
        return 1;
    if (t.dev != Device::none) {
        if (writing && t.dev == Device::con)
            conwrite(m, buf, total);
        done = writing ? count : 0;
        return writing ? 0 : 1;
    }
    if (writing && host::readonlydisk(t.r.drive))
        return 1;
    int fd = -1;
    if (host::openfile(t.r.host, writing ? 2 : 0, fd))
        return 1;
    int64_t pos = 0;
    Err code;
    uint8_t al = 0;
    if (host::seekfile(fd, (int64_t)rec * size, 0, pos)) {
        al = 1;
    } else if (writing) {
        long n = total ? host::writefile(fd, buf, total, code) : 0;
        if (total == 0)
            code = host::truncatefile(fd);
        host::archived(fd);
        done = n < 0 ? 0 : (uint32_t)n / size;
        al = n < 0 || code || (uint32_t)n < total ? 1 : 0;
    } else {
        long n = host::readfile(fd, buf, total, code);
        uint32_t got = n < 0 ? 0 : (uint32_t)n;
        done = (got + size - 1) / size;
        if (got < done * size)
            std::memset(buf + got, 0, done * size - got);
        al = got == 0 ? 1 : got < total ? (got % size ? 3 : 1) : 0;
    }
    host::Entry e = host::describe(fd);
    host::closefile(fd);
    uint32_t fsize = (uint32_t)std::min<uint64_t>(e.size, 0xFFFFFFFF);
    m.mem.wr16(f.at + 0x10, (uint16_t)fsize);
    m.mem.wr16(f.at + 0x12, (uint16_t)(fsize >> 16));
    return al;
}

// The FCB at DS:DX; false with the call's result in c when it runs off memory.
bool fcbof(Machine &m, Fcb &f, Call &c) {
    f = fcbat(m, dsdx(m));
    if (!f.valid)
        c = fault(m, "FCB outside memory");
    return f.valid;
}

} // namespace

// 0Fh: a name with ? opens the first file that fits, whose name the FCB then holds, as this
// FCB keeps no open file to go on with.
Call fcbopen(Machine &m) {
    Fcb f;
    Call c = Call::served;
    Target t;
    if (!fcbof(m, f, c))
        return c;
    int drive = driveof(m, f);
    char tmpl[11];
    std::memcpy(tmpl, bytes(m, f.at + 1), 11);
    if (drive >= 0 && std::memchr(tmpl, '?', 11)) {
        std::vector<Match> all = matches(drive, tmpl, 0);
        if (all.empty())
            return answer(m, 0xFF);
        pattern(all.front().name, tmpl);
        std::memcpy(bytes(m, f.at + 1), tmpl, 11);
    }
    if (!place(m, f, Want::existing, t) ||
        (t.dev == Device::none && !host::examine(t.r.host).regular))
        return answer(m, 0xFF);
    describeinto(m, f, t);
    return answer(m, 0);
}

Call fcbclose(Machine &m) {
    Fcb f;
    Call c = Call::served;
    Target t;
    if (!fcbof(m, f, c))
        return c;
    return answer(m, place(m, f, Want::existing, t) ? 0 : 0xFF);
}

Call fcbsearch(Machine &m) {
    Fcb f;
    Call c = Call::served;
    return fcbof(m, f, c) ? search(m, f, m.r.ah() == 0x11) : c;
}

Call fcbdelete(Machine &m) {
    Fcb f;
    Call c = Call::served;
    return fcbof(m, f, c) ? remove(m, f) : c;
}

Call fcbsequential(Machine &m) {
    Fcb f;
    Call c = Call::served;
    if (!fcbof(m, f, c))
        return c;
    uint32_t rec = currentrec(m, f), done = 0;
    uint8_t al = records(m, f, rec, 1, m.r.ah() == 0x15, done);
    setcurrent(m, f, rec + done);
    return answer(m, al);
}

Call fcbcreate(Machine &m) {
    Fcb f;
    Call c = Call::served;
    Target t;
    if (!fcbof(m, f, c))
        return c;
    if (!place(m, f, Want::fresh, t))
        return answer(m, 0xFF);
    if (t.dev == Device::none) {
        int fd = -1;
        if (host::readonlydisk(t.r.drive) ||
            host::createfile(t.r.host, false, f.ext && (f.attr & 1), fd))
            return answer(m, 0xFF);
        host::closefile(fd);
    }
    describeinto(m, f, t);
    return answer(m, 0);
}

Call fcbrename(Machine &m) {
    Fcb f;
    Call c = Call::served;
    return fcbof(m, f, c) ? rename(m, f) : c;
}

Call fcbrandom(Machine &m) {
    Fcb f;
    Call c = Call::served;
    if (!fcbof(m, f, c))
        return c;
    uint32_t rec = randomrec(m, f), done = 0;
    setcurrent(m, f, rec);
    return answer(m, records(m, f, rec, 1, m.r.ah() == 0x22, done));
}

Call fcbsize(Machine &m) {
    Fcb f;
    Call c = Call::served;
    Target t;
    if (!fcbof(m, f, c))
        return c;
    if (!place(m, f, Want::existing, t) || t.dev != Device::none)
        return answer(m, 0xFF);
    uint64_t size = host::examine(t.r.host).size, n = recsize(m, f);
    setrandom(m, f, (uint32_t)((size + n - 1) / n));
    return answer(m, 0);
}

Call fcbsetrandom(Machine &m) {
    Fcb f;
    Call c = Call::served;
    if (!fcbof(m, f, c))
        return c;
    setrandom(m, f, currentrec(m, f));
    return Call::served;
}

// 27h, 28h: CX records from the random record on, CX then the count done; 28h with CX 0
// sets the file's size to the random record.
Call fcbblock(Machine &m) {
    Fcb f;
    Call c = Call::served;
    if (!fcbof(m, f, c))
        return c;
    uint32_t rec = randomrec(m, f), done = 0;
    uint8_t al = records(m, f, rec, m.r.cx, m.r.ah() == 0x28, done);
    setrandom(m, f, rec + done);
    setcurrent(m, f, rec + done);
    m.r.cx = (uint16_t)done;
    return answer(m, al);
}

} // namespace dos::machine
