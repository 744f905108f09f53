// INT 21h: one table of DOS's calls by AH, and the one place where a call fails and leaves
// its extended error for 59h.

#include "machine/kernel/calls.h"
#include "machine/cpu/cpu.h"
#include "machine/kernel/files/filecalls.h"
#include "machine/kernel/files/handles.h"
#include "machine/kernel/processes/processes.h"

namespace dos::machine {

Call fail(Machine &m, Err code) {
    m.r.fail(code);
    m.lasterr = code;
    return Call::served;
}

Call done(Machine &m) {
    m.r.ok();
    return Call::served;
}

Call fault(Machine &m, const char *why) {
    m.why = why;
    return Call::fault;
}

Exterror exterror(Err code) {
    // Class: 1 out of a resource, 3 authorisation, 7 the program's error, 8 not found,
    // 9 bad format, 10 locked, 12 already there, 13 unknown. Action: 3 ask the user,
    // 4 abort after cleaning up, 5 abort at once, 2 retry after a while. Locus: 1 unknown,
    // 2 a block device (a disk), 5 memory.
    struct Row {
        Err code;
        Exterror info;
    };
    static const Row rows[] = {
        {badfunction, {7, 4, 1}}, {nofile, {8, 3, 2}},      {nopath, {8, 3, 2}},
        {toomany, {1, 4, 1}},     {denied, {3, 3, 2}},      {badhandle, {7, 4, 1}},
        {chainbroken, {7, 5, 5}}, {nomemory, {1, 4, 5}},    {badblock, {7, 4, 5}},
        {badenv, {7, 4, 5}},      {badformat, {9, 3, 1}},   {badaccess, {7, 4, 1}},
        {baddata, {9, 4, 1}},     {baddrive, {8, 3, 2}},    {curdir, {3, 3, 2}},
        {otherdisk, {13, 3, 2}},  {nomore, {8, 3, 2}},      {sharing, {10, 2, 2}},
        {lockfail, {10, 2, 2}},   {unsupported, {9, 3, 3}}, {exists, {12, 3, 2}},
        {cannotmake, {1, 4, 2}},
    };
    if (!code)
        return Exterror{0, 0, 0};
    for (const Row &r : rows)
        if (r.code == code)
            return r.info;
    return Exterror{13, 4, 1};
}

namespace {

// A file service, which needs the machine alone.
template <Call (*f)(Machine &)> Call on(Core &c) {
    return f(c.m);
}

// The table: each function DOS 5 defines (all of 00h-6Ch but 61h and 6Bh), its handler.
struct Table {
    Serve at[256] = {};
    Table() {
        at[0x00] = quit;
        at[0x01] = at[0x07] = at[0x08] = getkey;
        at[0x02] = putchar;
        at[0x03] = auxin;
        at[0x04] = at[0x05] = auxout;
        at[0x06] = direct;
        at[0x09] = print;
        at[0x0A] = readline;
        at[0x0B] = keystatus;
        at[0x0C] = flushthen;
        at[0x0D] = at[0x64] = nothing;
        at[0x0E] = on<diskselect>;
        at[0x0F] = on<fcbopen>;
        at[0x10] = on<fcbclose>;
        at[0x11] = at[0x12] = on<fcbsearch>;
        at[0x13] = on<fcbdelete>;
        at[0x14] = at[0x15] = on<fcbsequential>;
        at[0x16] = on<fcbcreate>;
        at[0x17] = on<fcbrename>;
        at[0x18] = at[0x1D] = at[0x1E] = at[0x20] = cpmnull;
        at[0x19] = on<currentdisk>;
        at[0x1A] = on<setdta>;
        at[0x1B] = at[0x1C] = allocinfo;
        at[0x1F] = at[0x32] = dpb;
        at[0x21] = at[0x22] = on<fcbrandom>;
        at[0x23] = on<fcbsize>;
        at[0x24] = on<fcbsetrandom>;
        at[0x25] = at[0x35] = vectors;
        at[0x26] = newpsp;
        at[0x27] = at[0x28] = on<fcbblock>;
        at[0x29] = parse;
        at[0x2A] = at[0x2B] = at[0x2C] = at[0x2D] = datetime;
        at[0x2E] = setverify;
        at[0x2F] = on<getdta>;
        at[0x30] = version;
        at[0x31] = keep;
        at[0x33] = breakstate;
        at[0x34] = indosflag;
        at[0x36] = on<freespace>;
        at[0x37] = switchchar;
        at[0x38] = country;
        at[0x39] = on<newdir>;
        at[0x3A] = on<deldir>;
        at[0x3B] = on<setdir>;
        at[0x3C] = at[0x5B] = on<hcreate>;
        at[0x3D] = on<hopen>;
        at[0x3E] = on<hclose>;
        at[0x3F] = on<hread>;
        at[0x40] = on<hwrite>;
        at[0x41] = on<delfile>;
        at[0x42] = on<hseek>;
        at[0x43] = on<attributes>;
        at[0x44] = on<hioctl>;
        at[0x45] = on<hdup>;
        at[0x46] = on<hdup2>;
        at[0x47] = on<getdir>;
        at[0x48] = at[0x49] = at[0x4A] = memory;
        at[0x4B] = exec;
        at[0x4C] = quitcode;
        at[0x4D] = childcode;
        at[0x4E] = at[0x4F] = on<findcall>;
        at[0x50] = setpsp;
        at[0x51] = at[0x62] = getpsp;
        at[0x52] = listoflists;
        at[0x53] = bpbtodpb;
        at[0x54] = getverify;
        at[0x55] = childpsp;
        at[0x56] = on<renfile>;
        at[0x57] = on<hdate>;
        at[0x58] = allocstrategy;
        at[0x59] = lasterror;
        at[0x5A] = on<htemp>;
        at[0x5C] = on<lock>;
        at[0x5D] = server;
        at[0x5E] = at[0x5F] = network;
        at[0x60] = on<truename>;
        at[0x63] = dbcstable;
        at[0x65] = countryinfo;
        at[0x66] = codepages;
        at[0x67] = on<handlecount>;
        at[0x68] = at[0x6A] = on<commit>;
        at[0x69] = serial;
        at[0x6C] = on<extopen>;
    }
};

const Table &table() {
    static const Table t;
    return t;
}

// Calls on which DOS checks for Ctrl-C even with BREAK off.
bool consolecall(uint8_t ah) {
    return ah >= 0x01 && ah <= 0x0C && ah != 0x06 && ah != 0x07;
}

} // namespace

Serve service(uint8_t ah) {
    return table().at[ah];
}

Call int21(Core &c) {
    uint8_t ah = c.m.r.ah();
    if ((c.breakon || consolecall(ah)) && ctrlbreak(c))
        return Call::served;
    if (Serve f = service(ah))
        return f(c);
    c.m.r.setal(0); // DOS 5's answer to a function it does not have
    c.m.r.flags |= 1;
    return Call::served;
}

} // namespace dos::machine
