// INT 21h calls of the core: the process, console, memory, vector, time and information
// calls. The file services serve the rest; the table in calls.cpp says which serves which.

#include "machine/bios/bios.h"
#include "machine/bios/segment.h"
#include "machine/console.h"
#include "machine/cpu/cpu.h"
#include "machine/kernel/calls.h"
#include "machine/kernel/files/filecalls.h"
#include "machine/kernel/files/handles.h"
#include "machine/kernel/processes/memory.h"
#include "machine/kernel/processes/processes.h"
#include "sys.h"

#include <cstring>
#include <ctime>

namespace dos::machine {

namespace {

const char endofinput[] = "end of input while waiting for a key";

void out(Core &c, uint8_t b) {
    handlewrite(c.m, 1, &b, 1);
}

// A key for 01h, 07h and 08h; false when the program is to end (end of input) or Ctrl-C
// has been served (SIGINT is served even by 07h, which DOS lets read a ^C key).
bool key(Core &c, bool echo, Call &k) {
    int b = waitchar();
    if (b == -2 && ctrlbreak(c)) {
        k = Call::served;
        return false;
    }
    if (b < 0) {
        c.m.why = endofinput;
        k = Call::fault;
        return false;
    }
    if (echo)
        out(c, (uint8_t)b);
    c.m.r.setal((uint8_t)b);
    k = Call::served;
    return true;
}

} // namespace

// 09h: the text at DS:DX up to its '$'.
Call print(Core &c) {
    Memory &m = c.m.mem;
    uint32_t at = Memory::lin(c.m.r.ds, c.m.r.dx), end = at;
    while (end < Memory::size && m.rd8(end) != '$')
        end++;
    if (end == Memory::size) {
        c.m.why = "string without '$' running off the end of memory (21h/AH=09h)";
        return Call::fault;
    }
    handlewrite(c.m, 1, m.base + at, end - at);
    c.m.r.setal('$');
    return Call::served;
}

// 0Ah: a line into the buffer at DS:DX (its size, then the count read, then the text and
// CR), with the platform's line editing; Ctrl-D at its start is DOS's Ctrl-Z (1Ah).
Call readline(Core &c) {
    Memory &m = c.m.mem;
    uint32_t buf = Memory::lin(c.m.r.ds, c.m.r.dx);
    if (!m.span(buf, 2) || !m.span(buf, 2u + m.rd8(buf))) {
        c.m.why = "buffer running off the end of memory (21h/AH=0Ah)";
        return Call::fault;
    }
    uint8_t max = m.rd8(buf);
    if (max == 0)
        return Call::served;
    int n = 0;
    host::Lineend how = editline(c.m, reinterpret_cast<char *>(m.base + buf + 2), max - 1, n);
    if (how == host::Lineend::broken && ctrlbreak(c))
        return Call::served;
    if (how == host::Lineend::ended || how == host::Lineend::broken) {
        c.m.why = endofinput;
        return Call::fault;
    }
    if (how == host::Lineend::ctrld && n < max - 1) {
        m.wr8(buf + 2 + n++, 0x1A);
        conwrite(c.m, (const uint8_t *)"^Z", 2);
    }
    m.wr8(buf + 1, (uint8_t)n);
    m.wr8(buf + 2 + n, '\r');
    conwrite(c.m, (const uint8_t *)"\r", 1); // with the rest of the line's echo
    return Call::served;
}

// 06h: DL = FFh takes a waiting key (ZF clear) or none (ZF set); any other DL is written.
Call direct(Core &c) {
    Regs &r = c.m.r;
    if ((r.dx & 0xFF) != 0xFF) {
        out(c, (uint8_t)r.dx);
        r.setal((uint8_t)r.dx);
        return Call::served;
    }
    int b = peekchar();
    if (b == host::endofinput && lookended(c.m))
        return Call::fault;
    if (b >= 0) {
        waitchar();
        r.setal((uint8_t)b);
        r.flags &= (uint16_t)~0x40u;
    } else {
        r.setal(0);
        r.flags |= 0x40;
    }
    return Call::served;
}

Call country(Core &c) {
    Regs &r = c.m.r;
    if ((r.dx == 0xFFFF) || (r.al() != 0 && r.al() != 1)) {
        return fail(c.m, nofile);
    }
    uint32_t at = Memory::lin(r.ds, r.dx);
    uint8_t *p = c.m.mem.at(at, 34);
    if (!p) {
        c.m.why = "buffer running off the end of memory (21h/AH=38h)";
        return Call::fault;
    }
    std::memset(p, 0, 34);
    p[0] = 0;                               // date as month, day, year
    p[2] = '$';                             // currency
    p[7] = ',';                             // thousands
    p[9] = '.';                             // decimals
    p[11] = '-';                            // date
    p[13] = ':';                            // time
    p[15] = 0;                              // currency before the amount
    p[16] = 2;                              // digits after the point
    p[17] = 0;                              // 12-hour clock
    p[18] = (uint8_t)(stubsize * 0x21 + 5); // case map: a retf beside 21h's handler
    p[19] = (uint8_t)((stubsize * 0x21 + 5) >> 8);
    p[20] = (uint8_t)stubseg;
    p[21] = (uint8_t)(stubseg >> 8);
    p[22] = ','; // list separator
    r.bx = 1;
    r.ok();
    return Call::served;
}

Call memory(Core &c) {
    Regs &r = c.m.r;
    Memory &m = c.m.mem;
    uint16_t seg = 0, largest = 0;
    Err err;
    switch (r.ah()) {
    case 0x48:
        err = mcballoc(m, r.bx, c.m.psp, seg, largest);
        if (!err)
            r.ax = seg;
        break;
    case 0x49:
        err = mcbfree(m, r.es);
        break;
    default:
        err = mcbresize(m, r.es, r.bx, largest);
        break;
    }
    if (!err)
        return done(c.m);
    if (err == nomemory)
        r.bx = largest;
    return fail(c.m, err);
}

Call datetime(Core &c) {
    Regs &r = c.m.r;
    timespec ts{};
    sys::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm lt{};
    localtime_r(&ts.tv_sec, &lt);
    switch (r.ah()) {
    case 0x2A:
        r.cx = (uint16_t)(lt.tm_year + 1900);
        r.dx = (uint16_t)((lt.tm_mon + 1) << 8 | lt.tm_mday);
        r.setal((uint8_t)lt.tm_wday);
        break;
    case 0x2C:
        r.cx = (uint16_t)(lt.tm_hour << 8 | lt.tm_min);
        r.dx = (uint16_t)(lt.tm_sec << 8 | (ts.tv_nsec / 10000000));
        break;
    default:
        r.setal(0xFF); // the host's clock is not the program's to set
        break;
    }
    return Call::served;
}

Call vectors(Core &c) {
    Regs &r = c.m.r;
    uint8_t n = r.al();
    if (r.ah() == 0x25) {
        c.m.mem.wr16(n * 4u, r.dx);
        c.m.mem.wr16(n * 4u + 2, r.ds);
    } else {
        uint32_t v = vector(c.m.mem, n);
        r.bx = (uint16_t)v;
        r.es = (uint16_t)(v >> 16);
    }
    return Call::served;
}

Call breakstate(Core &c) {
    Regs &r = c.m.r;
    switch (r.al()) {
    case 0:
        r.dx = (uint16_t)((r.dx & 0xFF00) | (c.breakon ? 1 : 0));
        break;
    case 1:
        c.breakon = (r.dx & 0xFF) != 0;
        break;
    case 2: { // set, giving the old state back
        bool was = c.breakon;
        c.breakon = (r.dx & 0xFF) != 0;
        r.dx = (uint16_t)((r.dx & 0xFF00) | (was ? 1 : 0));
        break;
    }
    case 5:
        r.dx = (uint16_t)((r.dx & 0xFF00) | 3); // started from C:
        break;
    case 6:
        r.bx = 0x0005;
        r.dx = 0;
        break;
    default:
        r.setal(0xFF);
        break;
    }
    return Call::served;
}

// 59h: the last error with the class, action and locus DOS gives with it.
Call lasterror(Core &c) {
    Regs &r = c.m.r;
    Exterror x = exterror(c.m.lasterr);
    r.ax = c.m.lasterr.n;
    r.bx = (uint16_t)(x.cls << 8 | x.action);
    r.cx = (uint16_t)((r.cx & 0x00FF) | x.locus << 8);
    return Call::served;
}

Call quit(Core &c) {
    terminate(c, 0, 0);
    return Call::served;
}

Call getkey(Core &c) {
    Call k = Call::served;
    key(c, c.m.r.ah() == 0x01, k);
    return k;
}

Call putchar(Core &c) {
    Regs &r = c.m.r;
    out(c, (uint8_t)r.dx);
    r.setal((uint8_t)r.dx);
    return Call::served;
}

// 03h: a byte from AUX (handle 3, the null device unless the program moved it): 1Ah, DOS's
// end of file, when there is none.
Call auxin(Core &c) {
    int b = handlebyte(c.m, 3);
    c.m.r.setal(b < 0 ? 0x1A : (uint8_t)b);
    return Call::served;
}

// 04h, 05h: DL to AUX (handle 3) or PRN (handle 4).
Call auxout(Core &c) {
    uint8_t b = (uint8_t)c.m.r.dx;
    handlewrite(c.m, c.m.r.ah() == 0x04 ? 3 : 4, &b, 1);
    return Call::served;
}

Call keystatus(Core &c) {
    int b = peekchar();
    if (b == host::endofinput && lookended(c.m))
        return Call::fault;
    c.m.r.setal(b >= 0 ? 0xFF : 0x00);
    return Call::served;
}

// 0Ch: the keys typed ahead dropped, then the input call AL names (01h, 06h-08h, 0Ah).
Call flushthen(Core &c) {
    Regs &r = c.m.r;
    flushkeys();
    uint8_t al = r.al();
    if (al != 0x01 && al != 0x06 && al != 0x07 && al != 0x08 && al != 0x0A)
        return Call::served;
    r.setah(al);
    return service(al)(c);
}

Call parse(Core &c) {
    Regs &r = c.m.r;
    uint32_t used;
    r.setal(parsefcb(c.m.mem, Memory::lin(r.ds, r.si), Memory::lin(r.es, r.di), r.al(), used));
    r.si = (uint16_t)(r.si + used);
    return Call::served;
}

Call version(Core &c) {
    Regs &r = c.m.r;
    r.ax = 0x0005;
    r.bx = 0xFF00;
    r.cx = 0;
    return Call::served;
}

// 31h: the program stays resident in DX paragraphs (at least its PSP).
Call keep(Core &c) {
    Regs &r = c.m.r;
    uint16_t largest;
    mcbresize(c.m.mem, c.m.psp, r.dx < 6 ? 6 : r.dx, largest);
    terminate(c, r.al(), 3);
    return Call::served;
}

Call quitcode(Core &c) {
    terminate(c, c.m.r.al(), 0);
    return Call::served;
}

// 4Dh: how the last child ended, once.
Call childcode(Core &c) {
    c.m.r.ax = c.childstatus;
    c.childstatus = 0;
    return Call::served;
}

Call setpsp(Core &c) {
    c.m.psp = c.m.r.bx;
    return Call::served;
}

Call getpsp(Core &c) {
    c.m.r.bx = c.m.psp;
    return Call::served;
}

} // namespace dos::machine
