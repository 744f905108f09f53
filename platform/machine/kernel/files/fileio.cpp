// The handle calls: create, open, close, read, write, seek, IOCTL, duplicate, a file's date
// and time, temporary and new files.

#include "clock.h"
#include "files/attrib.h"
#include "files/dosfile.h"
#include "machine/console.h"
#include "machine/kernel/files/filecalls.h"
#include "machine/kernel/files/handles.h"
#include "sys.h"

#include <algorithm>
#include <cstdio>

namespace dos::machine {

namespace {

// The largest file DOS's disks hold: a write beyond it writes nothing, as on a full disk.
constexpr int64_t largest = 0x7FFFFFFF;

// Gives the program a handle for o: its number in AX.
Call give(Machine &m, const Open &o) {
    int index = sftnew(o);
    if (index < 0) {
        if (o.kind == Open::file)
            host::closefile(o.fd);
        return fail(m, toomany);
    }
    int h = handlenew(m, index);
    if (h < 0) {
        sftrelease(index);
        return h == -1 ? fail(m, toomany) : fault(m, "handle table outside memory");
    }
    m.r.ax = (uint16_t)h;
    return done(m);
}

Open opened(int fd, int access, int drive, bool inherit) {
    Open o;
    o.kind = Open::file;
    o.fd = fd;
    o.access = access;
    o.drive = drive;
    o.inherit = inherit;
    return o;
}

} // namespace

static Call givedevice(Machine &m, Device d) {
    Open o;
    o.kind = d == Device::con ? Open::con : Open::nul;
    return give(m, o);
}

// The entry behind BX, or a failure already reported (result < 0, call in c).
static int entryof(Machine &m, uint16_t h, Call &c) {
    int index = sftof(m, h);
    if (index == -1)
        c = fail(m, badhandle);
    else if (index == -2)
        c = fault(m, "handle table outside memory");
    return index;
}

// Whether the program has a handle free for a file about to be opened, so that none is made
// for nothing; false with the call's result in c.
static bool room(Machine &m, Call &c) {
    int h = handleroom(m);
    if (h == -1)
        c = fail(m, toomany);
    else if (h == -2)
        c = fault(m, "handle table outside memory");
    return h >= 0;
}

// 3Ch, 5Bh (which refuses an existing file): a file made or cut to zero, open for reading
// and writing.
Call hcreate(Machine &m) {
    bool exclusive = m.r.ah() == 0x5B;
    if (m.r.cx & 0x18)
        return fail(m, denied); // a volume label or a directory is no file
    Call c = Call::served;
    if (!room(m, c))
        return c;
    Target t;
    if (!target(m, dsdx(m), Want::fresh, t, c))
        return c;
    if (t.dev != Device::none)
        return givedevice(m, t.dev);
    if (host::readonlydisk(t.r.drive))
        return fail(m, denied);
    int fd = -1; // createfile refuses an existing file to 5Bh with 50h
    Err code = host::createfile(t.r.host, exclusive, false, fd);
    if (!code && (code = host::setattrib(t.r.host, host::describe(fd),
                                         (uint8_t)((m.r.cx & 0x07) | host::archivebit))))
        host::closefile(fd); // attributes the host cannot keep: the file stays, plain
    return code ? fail(m, code) : give(m, opened(fd, 2, t.r.drive, true));
}

// 3Dh: AL's low bits the access, bit 7 keeps the handle from child programs; sharing bits
// mean nothing on one machine.
Call hopen(Machine &m) {
    int access = m.r.al() & 7;
    if (access > 2)
        return fail(m, badaccess);
    Call c = Call::served;
    if (!room(m, c))
        return c;
    Target t;
    if (!target(m, dsdx(m), Want::existing, t, c))
        return c;
    if (t.dev != Device::none)
        return givedevice(m, t.dev);
    if (access != 0 && host::readonlydisk(t.r.drive))
        return fail(m, denied);
    int fd = -1;
    Err code = host::openfile(t.r.host, access, fd);
    bool inherit = !(m.r.al() & 0x80);
    return code ? fail(m, code) : give(m, opened(fd, access, t.r.drive, inherit));
}

Call hclose(Machine &m) {
    Call c = Call::served;
    int index = entryof(m, m.r.bx, c);
    if (index < 0)
        return c;
    table(m, m.psp).at[m.r.bx] = 0xFF;
    sftrelease(index);
    return done(m);
}

// The program's buffer of CX bytes at DS:DX.
static uint8_t *buffer(Machine &m) {
    return m.mem.at(dsdx(m), m.r.cx);
}

// The open file of handle BX and the program's buffer for a read or write, or nullptr with
// the call's result in c: a bad handle, a file opened only the other way (its access
// refused), a buffer outside memory.
static Open *transfer(Machine &m, int refused, uint8_t *&buf, Call &c) {
    c = Call::served;
    int index = entryof(m, m.r.bx, c);
    if (index < 0)
        return nullptr;
    Open &o = sft(index);
    if (o.access == refused) {
        c = fail(m, denied);
        return nullptr;
    }
    buf = buffer(m);
    if (!buf) {
        c = fault(m, "buffer outside memory");
        return nullptr;
    }
    return &o;
}

Call hread(Machine &m) {
    Call c;
    uint8_t *buf = nullptr;
    Open *file = transfer(m, 1, buf, c);
    if (!file)
        return c;
    Open &o = *file;
    long n = 0;
    Err code;
    if (o.kind == Open::file)
        n = host::readfile(o.fd, buf, m.r.cx, code);
    else if (o.kind != Open::nul)
        n = (long)stdinread(m, buf, m.r.cx);
    if (n < 0)
        return fail(m, code);
    m.r.ax = (uint16_t)n;
    return done(m);
}

// Writes n bytes (n 0: cuts or extends a file to its position) to o: the count written, or
// -1 with the DOS error in code.
static long put(Machine &m, Open &o, const uint8_t *buf, size_t n, Err &code) {
    long done = (long)n;
    code = noerror;
    if (o.kind == Open::file) {
        int64_t pos = 0;
        code = host::seekfile(o.fd, 0, 1, pos);
        if (!code && n == 0)
            code = pos <= largest ? host::truncatefile(o.fd) : noerror;
        else if (!code)
            done = host::writefile(o.fd, buf, (size_t)std::clamp<int64_t>(largest - pos, 0, done),
                                   code);
    } else if (o.kind == Open::con) {
        conwrite(m, buf, n);
    } else if (o.kind == Open::err && sys::isatty(2)) {
        conwrite(m, buf, n); // cells and glyphs: no byte of the program's steers the terminal
    } else if (o.kind == Open::err || o.kind == Open::out) {
        host::streamwrite(o.kind == Open::out ? 1 : 2, buf, n);
    }
    if (done < 0 || code)
        return -1;
    if (o.kind == Open::file || o.kind == Open::out) {
        if (!o.written && o.kind == Open::file)
            host::archived(o.fd); // once a handle: DOS marks every change
        o.written = true;
        o.dated = false; // a write after 5701h: the close stamps the file anew, as DOS does
    }
    return done;
}

// 40h: CX = 0 cuts or extends a file to its position; a full disk gives a short count, no
// error.
Call hwrite(Machine &m) {
    Call c;
    uint8_t *buf = nullptr;
    Open *file = transfer(m, 0, buf, c);
    if (!file)
        return c;
    Err code;
    long n = put(m, *file, buf, m.r.cx, code);
    if (n < 0)
        return fail(m, code);
    m.r.ax = (uint16_t)n;
    return done(m);
}

void handlewrite(Machine &m, uint16_t h, const uint8_t *bytes, size_t n) {
    int index = sftof(m, h);
    if (index < 0 || sft(index).access == 0)
        return; // DOS's character calls have no error to give
    Err code;
    put(m, sft(index), bytes, n, code);
}

int handlebyte(Machine &m, uint16_t h) {
    int index = sftof(m, h);
    if (index < 0 || sft(index).access == 1)
        return -1;
    Open &o = sft(index);
    uint8_t b = 0;
    Err code;
    long n = 0;
    if (o.kind == Open::file)
        n = host::readfile(o.fd, &b, 1, code);
    else if (o.kind != Open::nul)
        n = (long)stdinread(m, &b, 1);
    return n == 1 ? b : -1;
}

// From the start CX:DX is unsigned; from the position or the end it is signed. The position
// is DOS's 32 bits: one before the start wraps round, without an error, as DOS's does, and
// reads there find nothing.
Call hseek(Machine &m) {
    int whence = m.r.al();
    if (whence > 2)
        return fail(m, badfunction);
    Call c = Call::served;
    int index = entryof(m, m.r.bx, c);
    if (index < 0)
        return c;
    uint32_t raw = (uint32_t)m.r.cx << 16 | m.r.dx;
    int64_t offset = whence == 0 ? (int64_t)raw : (int64_t)(int32_t)raw;
    int64_t base = 0, pos = 0;
    Open &o = sft(index);
    if (o.kind == Open::file) {
        Err code = whence == 0 ? noerror : host::seekfile(o.fd, 0, whence, base);
        if (!code)
            code = host::seekfile(o.fd, (base + offset) & 0xFFFFFFFF, 0, pos);
        if (code)
            return fail(m, code);
    }
    m.r.dx = (uint16_t)(pos >> 16);
    m.r.ax = (uint16_t)pos;
    return done(m);
}

// Device information: the console a character device that is standard input and output,
// NUL the null device, a file (a redirected standard output too) its drive and whether it
// has been written.
static uint16_t devinfo(const Open &o) {
    uint16_t raw = o.raw ? 0x20 : 0;
    if (o.kind == Open::con || o.kind == Open::err)
        return 0x80D3 | raw;
    if (o.kind == Open::nul)
        return 0x8084 | raw;
    return (uint16_t)(o.drive | (o.written ? 0 : 0x40));
}

Call hioctl(Machine &m) {
    uint8_t al = m.r.al();
    if (al == 8 || al == 9) { // removable (AX 1: fixed), remote (DX 0: local)
        if (diskof((uint8_t)m.r.bx) < 0)
            return fail(m, baddrive);
        if (al == 8)
            m.r.ax = 1;
        else
            m.r.dx = 0;
        return done(m);
    }
    if (al != 0 && al != 1 && al != 6 && al != 7)
        return fail(m, badfunction);
    Call c = Call::served;
    int index = entryof(m, m.r.bx, c);
    if (index < 0)
        return c;
    Open &o = sft(index);
    if (al == 0) {
        m.r.dx = devinfo(o);
    } else if (al == 1) { // DH must be 0
        if (m.r.dx >> 8)
            return fail(m, baddata);
        if (o.kind == Open::file || o.kind == Open::out)
            o.written = !(m.r.dx & 0x40); // DOS 5 takes a file's low bits; the drive's stay
        else
            o.raw = m.r.dx & 0x20; // of a device, raw (bit 5) or cooked
    } else if (al == 6) {          // input status: FFh while there is more to read
        bool more = o.kind != Open::nul && o.kind != Open::out;
        if (o.kind == Open::file) {
            int64_t pos = 0;
            host::seekfile(o.fd, 0, 1, pos);
            more = (uint64_t)pos < host::describe(o.fd).size;
        }
        m.r.setal(more ? 0xFF : 0);
    } else {
        m.r.setal(0xFF); // output status: always ready
    }
    return done(m);
}

Call hdup(Machine &m) {
    Call c = Call::served;
    int index = entryof(m, m.r.bx, c);
    if (index < 0)
        return c;
    int h = handlenew(m, index);
    if (h < 0)
        return fail(m, toomany);
    m.r.ax = (uint16_t)h;
    return done(m);
}

// 46h: CX becomes another handle of BX's file, closing what CX was first.
Call hdup2(Machine &m) {
    Call c = Call::served;
    int index = entryof(m, m.r.bx, c);
    if (index < 0)
        return c;
    Table t = table(m, m.psp);
    if (m.r.cx >= t.size)
        return fail(m, badhandle);
    if (m.r.cx == m.r.bx)
        return done(m);
    int old = sftof(m, m.r.cx);
    t.at[m.r.cx] = (uint8_t)index;
    sft(index).refs++;
    if (old >= 0)
        sftrelease(old);
    return done(m);
}

Call hdate(Machine &m) {
    uint8_t al = m.r.al();
    if (al > 1)
        return fail(m, badfunction);
    Call c = Call::served;
    int index = entryof(m, m.r.bx, c);
    if (index < 0)
        return c;
    Open &o = sft(index);
    if (o.kind != Open::file)
        return fail(m, badfunction);
    if (al == 1 && host::readonlydisk(o.drive))
        return fail(m, denied);
    if (al == 1) {
        time_t when = host::unpacktime(m.r.dx, m.r.cx);
        Err code = host::settime(o.fd, when);
        if (code)
            return fail(m, code);
        o.dated = true;
        o.mtime = when;
        return done(m);
    }
    host::Entry e = host::describe(o.fd);
    uint32_t packed = o.dated ? host::packtime(o.mtime) : host::stampof(e);
    m.r.dx = (uint16_t)(packed >> 16);
    m.r.cx = (uint16_t)packed;
    return done(m);
}

// 5Ah: a new file of a made-up name in the directory DS:DX names; the name is appended
// there, so the buffer must hold 13 bytes more.
Call htemp(Machine &m) {
    std::string text;
    Err code;
    if (!readpath(m, dsdx(m), text, code))
        return Call::fault;
    Target t;
    if (!code)
        code = locate(text, Want::folder, t);
    if (code)
        return fail(m, code);
    if (host::readonlydisk(t.r.drive))
        return fail(m, denied);
    Call c = Call::served;
    if (!room(m, c))
        return c;
    bool sep = text.empty() || text.back() == '\\' || text.back() == '/' || text.back() == ':';
    uint8_t *out = m.mem.at(dsdx(m) + (uint32_t)text.size(), sep ? 9 : 10);
    if (!out)
        return fault(m, "name outside memory");
    static uint32_t serial = (uint32_t)host::monotonic();
    for (int tries = 0; tries < 1000; tries++) {
        char name[9];
        std::snprintf(name, sizeof name, "%08X", (unsigned)serial++);
        int fd = -1;
        code = host::createfile(hostentry(t.r.host, lower(name)), true, m.r.cx & 1, fd);
        if (code == exists)
            continue;
        if (code)
            return fail(m, code);
        std::string tail = (sep ? "" : "\\") + std::string(name);
        std::copy(tail.begin(), tail.end(), out);
        out[tail.size()] = 0;
        return give(m, opened(fd, 2, t.r.drive, true));
    }
    return fail(m, denied);
}

} // namespace dos::machine
