// INT 21h/4Bh AL=0: a child program, looked for at the path given (no search), as DOS's
// exec does; AL=1: the same loaded but not run; AL=3: an overlay, a COM or EXE image
// loaded where the program says. A DOS image runs on this machine with a new PSP and the parent's
// handles; the parent goes on when it ends (4Dh tells how). A host program (ELF or #!) is refused
// with 11 whatever its modes: a DOS program never starts host code.

#include "dos.h"
#include "files/disks.h"
#include "helpers.h"
#include "machine/cpu/cpu.h"
#include "machine/kernel/files/filecalls.h"
#include "machine/kernel/files/handles.h"
#include "machine/kernel/processes/processes.h"
#include "process/program.h"

#include <algorithm>

namespace dos::machine {

namespace {

Err execerror(int err) {
    switch (err) {
    case enoent:
        return nofile;
    case eacces:
        return denied;
    case enomem:
        return nomemory;
    case enoexec:
        return badformat;
    case emfile:
        return toomany;
    default:
        return nopath;
    }
}

// The environment strings of the block at seg, each with its NUL; false when it has no end
// within 32 KiB.
bool envstrings(const Memory &m, uint16_t seg, std::string &out) {
    uint32_t at = Memory::lin(seg, 0);
    out.clear();
    if (m.rd8(at) == 0)
        return true;
    for (uint32_t i = 0; i < 0x8000 && at + i + 1 < Memory::size; i++) {
        if (m.rd8(at + i) == 0 && m.rd8(at + i + 1) == 0) {
            out.assign((const char *)m.base + at, i + 1);
            return true;
        }
    }
    return false;
}

// 4Bh AL=1, load without running, as a debugger asks: exec has loaded the child; its entry
// goes into the parameter block and its PSP becomes the current one. The parent goes on at
// once; when the child, started by the parent, ends, the parent goes on after its 4Bh again,
// as DOS returns through the child's INT 22h address. A parent that ends first (after 50h
// back to its own PSP) takes the child, never started, with it.
Call loadonly(Core &c, const Entry &e, uint32_t block) {
    Memory &m = c.m.mem;
    m.wr16(block + 0x0E, e.sp);
    m.wr16(block + 0x10, e.ss);
    m.wr16(block + 0x12, e.ip);
    m.wr16(block + 0x14, e.cs);
    c.m.r.ax = 0;
    c.m.r.ok();
    c.parents.push_back(Frame{c.m.r, c.m.dta, e.psp});
    c.m.psp = e.psp;
    c.m.dta = Memory::lin(e.psp, 0x80);
    return Call::served;
}

} // namespace

Call exec(Core &c) {
    Regs &r = c.m.r;
    Memory &m = c.m.mem;
    if (r.al() > 1 && r.al() != 3) {
        return fail(c.m, badfunction);
    }
    uint32_t block = Memory::lin(r.es, r.bx);
    if (!m.span(block, r.al() == 1 ? 0x16 : 14)) {
        c.m.why = "parameter block running off the end of memory (21h/AH=4Bh)";
        return Call::fault;
    }
    uint32_t tailat = Memory::lin(m.rd16(block + 4), m.rd16(block + 2));
    if (r.al() != 3 && !m.span(tailat, 128)) {
        c.m.why = "command tail running off the end of memory (21h/AH=4Bh)";
        return Call::fault;
    }
    std::string tail;
    if (r.al() != 3)
        tail.assign((const char *)m.base + tailat + 1, m.rd8(tailat) > 126 ? 126 : m.rd8(tailat));

    // The name is held to 8.3 and placed as every other call places it; a device is no image.
    Target t;
    Err code;
    if (!pathat(c.m, Memory::lin(r.ds, r.dx), Want::existing, t, code)) {
        c.m.why = "name outside memory (21h/AH=4Bh)";
        return Call::fault;
    }
    if (!code && t.dev != Device::none)
        code = denied;
    if (code)
        return fail(c.m, code);
    host::Program prog{host::upper(host::dospath(t.r.drive, t.r.parts)), t.r.host};
    // A DOS program starts DOS images only: a host program is no format it can run.
    std::vector<uint8_t> img;
    int why = 0;
    int kind = host::programkind(prog, img, why);
    if (kind != 1)
        return fail(c.m, kind < 0 ? execerror(why) : badformat);
    if (r.al() == 3) {
        r.ax = 0;
        if (Err err = overlay(m, img.data(), img.size(), m.rd16(block), m.rd16(block + 2)))
            fail(c.m, err);
        else
            r.ok();
        return Call::served;
    }
    Start s{prog.dos, tail, "", c.m.psp};
    uint16_t envseg = m.rd16(block);
    if (!envstrings(m, envseg ? envseg : m.rd16(Memory::lin(c.m.psp, 0x2C)), s.env)) {
        return fail(c.m, badenv);
    }
    Entry e;
    if (Err err = load(c.m, img.data(), img.size(), s, e)) {
        return fail(c.m, err);
    }
    for (uint32_t i = 0; i < 2; i++) {
        uint32_t fcb = Memory::lin(m.rd16(block + 8 + i * 4), m.rd16(block + 6 + i * 4));
        if (m.span(fcb, 16))
            std::copy(m.base + fcb, m.base + fcb + 16, m.base + Memory::lin(e.psp, 0x5C + i * 16));
    }
    inherithandles(c.m, c.m.psp, e.psp);
    if (r.al() == 1)
        return loadonly(c, e, block);
    r.ok();
    c.parents.push_back(Frame{r, c.m.dta, e.psp});
    enter(c, e);
    return Call::served;
}

} // namespace dos::machine
