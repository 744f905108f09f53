// The handle calls that DOS 3 and 4 added: extended open and create (6Ch), record locks
// (5Ch) and commit (68h, 6Ah).

#include "machine/kernel/files/filecalls.h"
#include "machine/kernel/files/handles.h"

namespace dos::machine {

namespace {

// The open file behind BX: its entry, or -1 with the call's result in c.
int handleof(Machine &m, Call &c) {
    int index = sftof(m, m.r.bx);
    if (index == -1)
        c = fail(m, badhandle);
    else if (index == -2)
        c = fault(m, "handle table outside memory");
    return index;
}

} // namespace

// 6Ch: DS:SI the name, BL the access (bit 7 keeps it from children), CX the attributes of a
// new file, DL what to do: low nibble with an existing file (0 fail, 1 open, 2 replace),
// high nibble with none (0 fail, 1 create). CX then says what was done: 1 opened, 2 created,
// 3 replaced.
Call extopen(Machine &m) {
    Regs was = m.r;
    uint8_t bl = (uint8_t)was.bx, ifthere = was.dx & 0x0F, ifnot = (was.dx >> 4) & 0x0F;
    if (was.al() != 0 || ifthere > 2 || ifnot > 1 || (was.dx & 0xFF00) ||
        (ifthere == 0 && ifnot == 0))
        return fail(m, badfunction);
    if ((bl & 7) > 2)
        return fail(m, badaccess);
    Target t;
    Call c = Call::served;
    if (!target(m, Memory::lin(was.ds, was.si), Want::fresh, t, c))
        return c;
    bool there = t.exists || t.dev != Device::none;
    if (there && ifthere == 0)
        return fail(m, exists);
    if (!there && ifnot == 0)
        return fail(m, nofile);
    bool opens = there && (ifthere == 1 || t.dev != Device::none);
    uint16_t taken = opens ? 1 : there ? 3 : 2;
    m.r.dx = was.si;
    m.r.ax = opens ? (uint16_t)(0x3D00 | (bl & 0x87)) : 0x3C00;
    m.r.cx = was.cx;
    c = opens ? hopen(m) : hcreate(m);
    uint16_t ax = m.r.ax;
    bool failed = m.r.carry();
    m.r = was;
    if (c != Call::served)
        return c;
    if (failed)
        return fail(m, Err(ax));
    if (!opens) { // a new or replaced file is open as BL asks, not for both ways
        Open &o = sft(sftof(m, ax));
        o.access = bl & 7;
        o.inherit = !(bl & 0x80);
    }
    m.r.ax = ax;
    m.r.cx = taken;
    return done(m);
}

// 5Ch: a lock (AL 0) or unlock (AL 1) of a region; on one machine no other program can
// hold one, so each is granted.
Call lock(Machine &m) {
    if (m.r.al() > 1)
        return fail(m, badfunction);
    Call c = Call::served;
    if (handleof(m, c) < 0)
        return c;
    return done(m);
}

// 68h, 6Ah: what was written is handed to the host at once, so there is nothing to wait for.
Call commit(Machine &m) {
    Call c = Call::served;
    if (handleof(m, c) < 0)
        return c;
    return done(m);
}

} // namespace dos::machine
