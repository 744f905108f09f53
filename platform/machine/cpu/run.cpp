// The run loop: one engine per program run, memory of our own mapped into it, and every
// INT the program executes handed to its service (cpu/dispatch.cpp). A service that moves CS:IP
// (exec, the end of a child, a vector the program took over) writes the new CS:IP from inside the
// hook, where the engine stops exactly between two instructions. The engine is never
// stopped from outside while a program is to go on: a stop by its timeout or from another
// thread was measured to corrupt a running program's registers: IRQ 0 into a program's own
// handler is delivered from a block hook, there only while the program owns the timer's
// vectors, and an x87 error from the engine's own #MF. Ctrl-C and SIGQUIT stop it from
// outside only when the program is to end anyway (cpu/breaks.cpp).

#include "dos.h"
#include "machine/bios/bios.h"
#include "machine/bios/segment.h"
#include "machine/bios/timer.h"
#include "machine/console.h"
#include "machine/cpu/breaks.h"
#include "machine/cpu/cpu.h"
#include "machine/cpu/dispatch.h"
#include "machine/cpu/engine.h"
#include "machine/cpu/registers.h"
#include "machine/kernel/files/handles.h"
#include "machine/kernel/processes/memory.h"
#include "machine/kernel/processes/processes.h"
#include "machine/machine.h"
#include "screen/keyboard.h"
#include "sys.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace dos::machine {

namespace {

const Engine *eng;
uc_engine *uc;
Core *running;
std::string reason;
uint64_t restartcount;

// Async-signal-safe, from any thread: the program is to end.
void stopengine() {
    if (uc)
        eng->stop(uc);
}

// ---- IRQ 0 ------------------------------------------------------------------------------------

// While the program's own handlers take the ticks, a hook on every block delivers each one
// when it is due: from inside the block hook, where the engine stops exactly.
uc_hook tickhook;
bool tickhooked;

void ontick(uc_engine *, uint64_t address, uint32_t, void *) {
    if (!tickready())
        return;
    uint32_t fl = 0;
    eng->read(uc, UC_X86_REG_EFLAGS, &fl);
    if (!(fl & 0x0200))
        return; // held off until the program sets IF
    Core &c = *running;
    readregs(eng, uc, c.m.r);
    Regs was = c.m.r;
    tickgiven();
    intinto(c, 0x08, (uint16_t)(address - c.m.r.cs * 16u));
    writeregs(eng, uc, was, c.m.r, false);
    c.jumped = true;
    eng->stop(uc);
}

// Whether the program took INT 08h or 1Ch: checked at every INT and start of the engine, the
// hook there only while it did. Code the engine translated before the hook came (or went)
// would go on without it (or with its cost): the translations are dropped at the next start,
// which an INT that changed it makes at once. Returns whether it changed.
bool retranslate;

bool ticktaker() {
    const Memory &m = running->m.mem;
    bool program = !ownvector(m, 0x08) || !ownvector(m, 0x1C);
    if (program == tickhooked)
        return false;
    if (program)
        tickhooked =
            eng->hookadd(uc, &tickhook, UC_HOOK_BLOCK, (void *)ontick, nullptr, 1, 0) == UC_ERR_OK;
    else
        tickhooked = eng->hookdel(uc, tickhook) != UC_ERR_OK;
    timerowner(tickhooked);
    retranslate = true;
    return true;
}

// ---- INTs ---------------------------------------------------------------------------------------

// The engine keeps the code it has translated until it sees the program itself write there;
// what a service writes into memory it never sees. Code comes that way only by exec and
// overlays (4Bh) and by reading a file into memory (3Fh): there the translations are dropped.
void forgetcode(Core &c, uint8_t n, const Regs &was) {
    uint64_t from = 0, to = 0;
    if (n != 0x21)
        return;
    if (was.ah() == 0x4B) {
        to = 0xA0000;
    } else if (was.ah() == 0x3F && !c.m.r.carry() && c.m.r.ax > 0) {
        from = Memory::lin(was.ds, was.dx);
        to = from + c.m.r.ax;
    }
    if (to > from)
        eng->ctl(uc, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), from, to);
}

// The CPU exceptions of real mode that go back to the instruction that raised them: the
// machine's own handler mends nothing, so the program would fault there for ever.
const char *cpufault(uint8_t n) {
    switch (n) {
    case 0x05:
        return "bound range exceeded";
    case 0x07:
        return "no coprocessor";
    case 0x0C:
        return "stack fault";
    case 0x0D:
        return "general protection fault";
    default:
        return nullptr;
    }
}

// The last INT the hook saw, vector and registers; lastint -1 at the start of a run.
int lastint = -1;
Regs lastregs;

// Whether INT n comes again with nothing changed since the last: an exception at an
// instruction right after an INT n shows so, the first time having been taken for the INT.
bool again(uint8_t n, const Regs &r) {
    bool same = lastint == n && std::memcmp(&lastregs, &r, sizeof r) == 0;
    lastint = n;
    lastregs = r;
    return same;
}

// Whether the INT just executed is the one in vector n's default handler.
bool fromstub(uint32_t after) {
    uint32_t at = after - 2;
    return at >= stubarea && at < stubarea + 256 * stubsize && (at - stubarea) % stubsize == 0;
}

// A default handler ends with IRET: CF and ZF, the flags that services answer in, and any
// other status flag that the service changed go into the frame it takes back, as a BIOS
// sets them there; the caller's IF comes back with it.
void intoframe(Core &c, const Regs &was) {
    uint16_t changed = (uint16_t)(((was.flags ^ c.m.r.flags) & 0x08D5) | 0x0041);
    uint32_t at = Memory::lin(c.m.r.ss, (uint16_t)(c.m.r.sp + 4));
    uint16_t frame = c.m.mem.rd16(at);
    c.m.mem.wr16(at, (uint16_t)((frame & ~changed) | (c.m.r.flags & changed)));
}

// An unmasked x87 exception, which the engine raises as the CPU's #MF (vector 16) with CR0.NE
// set, reaches the program as a PC/AT raises it: as IRQ 13, INT 75h, back to the faulting
// instruction. With IF clear, or with neither INT 75h nor INT 02h its own, the BIOS's
// handlers would do nothing with it: the exception is cleared and the instruction goes on.
void fpuerror(Core &c) {
    const Memory &m = c.m.mem;
    if ((c.m.r.flags & 0x0200) && (!ownvector(m, 0x75) || !ownvector(m, 0x02))) {
        intinto(c, 0x75, c.m.r.ip);
        return;
    }
    uint32_t sw = 0;
    eng->read(uc, UC_X86_REG_FPSW, &sw);
    sw &= ~0x80FFu; // busy, error summary, stack fault and the exception flags
    eng->write(uc, UC_X86_REG_FPSW, &sw);
}

// An exec served at the default handler started its child: the parent, back at the
// handler's IRET, is to find CF clear in its frame, as exec's success returns.
void execframe(Core &c, const Regs &was) {
    uint32_t at = Memory::lin(was.ss, (uint16_t)(was.sp + 4));
    c.m.mem.wr16(at, (uint16_t)(c.m.mem.rd16(at) & ~1u));
}

// A program may clear CR0.NE, as a runtime does on a 486 to have the coprocessor's errors as
// IRQ 13: the engine would then raise nothing, the error staying pending for ever. The
// machine sets it again at every INT and CPU exception; the error comes at the next waiting
// x87 instruction after that, as IRQ 13 still.
void keepne() {
    uint32_t cr0 = 0;
    eng->read(uc, UC_X86_REG_CR0, &cr0);
    if (cr0 & 0x20)
        return;
    cr0 |= 0x20;
    eng->write(uc, UC_X86_REG_CR0, &cr0);
}

void onint(uc_engine *, uint32_t intno, void *) {
    Core &c = *running;
    keepne();
    readregs(eng, uc, c.m.r);
    notecall(c.m, (uint8_t)intno);
    Regs was = c.m.r;
    uint8_t n = (uint8_t)intno;
    uint32_t here = Memory::lin(c.m.r.cs, c.m.r.ip);
    // An INT n of a vector's default handler is served here whatever the vector holds now;
    // any other INT, and a CPU exception (division, INT3, INTO), goes to the handler the
    // vector holds: the program's own when it took the vector, the BIOS segment's code where
    // that is real code or leaves the flags on the stack. Where it is the default trap, the
    // call is served at once, as the trap would.
    bool instruction = here >= 2 && c.m.mem.rd8(here - 2) == 0xCD && c.m.mem.rd8(here - 1) == n;
    bool ours = instruction && fromstub(here);
    // An exception leaves IP at the instruction that raised it, an INT n after itself.
    bool repeated = again(n, c.m.r);
    bool exception = !ours && (!instruction || repeated);
    if (!mcbchain(c.m.mem)) {
        // As DOS, which halts there: nothing of the program's is to be trusted any more.
        reason = "memory control blocks destroyed";
        c.done = true;
        c.status = 2 << 8;
    } else if (n == 0x10 && !instruction) {
        fpuerror(c);
    } else if (!ours && (!ownvector(c.m.mem, n) || realcode(n) || leavesflags(n))) {
        intinto(c, n, c.m.r.ip);
    } else if (exception && cpufault(n)) {
        reason = cpufault(n);
        terminate(c, 0, 2);
    } else if (serve(c, n) == Call::fault) {
        reason = c.m.why;
        terminate(c, 0, 2);
    }
    if (breakend() && !c.done)
        endbybreak(c); // the Ctrl-C came while the call was served
    if (c.done) {
        eng->stop(uc);
        return;
    }
    forgetcode(c, n, was);
    videosync(c.m, false);
    bool retick = ticktaker();
    // A child's end through the default handler goes on at the same CS:IP in its parent,
    // on the parent's stack: that too is a new start.
    bool moved =
        c.m.r.cs != was.cs || c.m.r.ip != was.ip || c.m.r.ss != was.ss || c.m.r.sp != was.sp;
    if (ours && !moved && !leavesflags(n))
        intoframe(c, was);
    else if (ours && n == 0x21 && was.ah() == 0x4B)
        execframe(c, was); // the parent goes on at this handler's IRET after its child
    writeregs(eng, uc, was, c.m.r, false);
    if (moved || retick) {
        c.jumped = true;
        eng->stop(uc); // the loop goes on at the new CS:IP
    }
}

// ---- The screen side's hooks ------------------------------------------------------------------

uint32_t onin(uc_engine *, uint32_t port, int size, void *) {
    uint32_t v = portin(running->m, (uint16_t)port);
    if (size > 1)
        v |= (uint32_t)portin(running->m, (uint16_t)(port + 1)) << 8;
    return v;
}

void onout(uc_engine *, uint32_t port, int size, uint32_t value, void *) {
    portout(running->m, (uint16_t)port, (uint8_t)value);
    if (size > 1)
        portout(running->m, (uint16_t)(port + 1), (uint8_t)(value >> 8));
}

// While video memory waits to be shown, a hook on every block brings the machine back to
// show it in time; it goes once it has.
uc_hook blockhook;
bool blocking;

void onblock(uc_engine *, uint64_t, uint32_t, void *) {
    if (!videoblock(running->m)) {
        eng->hookdel(uc, blockhook);
        blocking = false;
    }
}

// The part of video memory that the screen shows is an MMIO region of its own: its reads and
// writes come here, while every other access stays on the engine's fast path (a memory hook,
// even on a small range, sends all of them down the slow one).
// Two pages: the screen of 80 x 50 a font may give is 8000 bytes.
constexpr uint32_t monopage = 0xB0000, colourpage = 0xB8000, pagesize = 0x2000;

// The engine hands over accesses inside a page of up to 8 bytes (wider ones it splits);
// the bounds are kept here all the same, as the page's memory is the console's cells. The
// page's own address comes as the callback's data.
uint32_t videoaddr(void *page, uint64_t offset, unsigned &size) {
    offset &= pagesize - 1;
    if (size > sizeof(uint64_t))
        size = sizeof(uint64_t);
    if (offset + size > pagesize)
        size = (unsigned)(pagesize - offset);
    return (uint32_t)(uintptr_t)page + (uint32_t)offset;
}

uint64_t onvideoread(uc_engine *, uint64_t offset, unsigned size, void *page) {
    uint64_t v = 0;
    uint32_t addr = videoaddr(page, offset, size);
    std::memcpy(&v, running->m.mem.base + addr, size);
    return v;
}

void onvideowrite(uc_engine *, uint64_t offset, unsigned size, uint64_t value, void *page) {
    uint32_t addr = videoaddr(page, offset, size);
    std::memcpy(running->m.mem.base + addr, &value, size);
    if (videowrite(running->m, addr) && !blocking)
        blocking = eng->hookadd(uc, &blockhook, UC_HOOK_BLOCK, (void *)onblock, nullptr, 1, 0) ==
                   UC_ERR_OK;
}

bool mapvideo(uint32_t page) {
    void *data = (void *)(uintptr_t)page;
    return eng->mmio(uc, page, pagesize, onvideoread, data, onvideowrite, data) == UC_ERR_OK;
}

// Unicorn 2.1.0 and 2.1.1, unless a memory hook is present, take a page's stores unchecked
// after one into data there until they translate code in it again, so that code a program
// writes over code that ran would run stale. There, and only there, a write hook on
// conventional memory stays on (it costs every access the fast path).
void onguard(uc_engine *, uc_mem_type, uint64_t, int, int64_t, void *) {}

bool guardcode() {
    unsigned v = eng->version(nullptr, nullptr) >> 8; // major, minor, patch
    if (v != 0x020100 && v != 0x020101)
        return true;
    uc_hook h;
    return eng->hookadd(uc, &h, UC_HOOK_MEM_WRITE, (void *)onguard, nullptr, 0, 0x9FFFF) ==
           UC_ERR_OK;
}

bool hookscreen() {
    uc_hook in, out;
    blocking = false;
    return eng->hookadd(uc, &in, UC_HOOK_INSN, (void *)onin, nullptr, 1, 0, UC_X86_INS_IN) ==
               UC_ERR_OK &&
           eng->hookadd(uc, &out, UC_HOOK_INSN, (void *)onout, nullptr, 1, 0, UC_X86_INS_OUT) ==
               UC_ERR_OK;
}

// ---- One program run ---------------------------------------------------------------------------

struct Mapped {
    uint8_t *base;
    explicit Mapped() : base(static_cast<uint8_t *>(std::aligned_alloc(4096, Memory::size))) {
        if (base)
            std::memset(base, 0, Memory::size);
    }
    ~Mapped() {
        std::free(base);
    }
};

// Maps memory: conventional memory and the BIOS segment may run code; the adapters' area
// between them may not, so that a jump there is seen; the two pages of video memory a mode
// shows (B000h for mode 7, B800h for the others) lie within it, as MMIO.
bool mapmemory(uint8_t *base) {
    struct Area {
        uint32_t from, to, prot;
    } areas[] = {{0, 0xA0000, UC_PROT_ALL},
                 {0xA0000, monopage, UC_PROT_READ | UC_PROT_WRITE},
                 {monopage + pagesize, colourpage, UC_PROT_READ | UC_PROT_WRITE},
                 {colourpage + pagesize, biosbase, UC_PROT_READ | UC_PROT_WRITE},
                 {biosbase, Memory::size, UC_PROT_ALL}};
    for (const Area &a : areas)
        if (eng->map(uc, a.from, a.to - a.from, a.prot, base + a.from) != UC_ERR_OK)
            return false;
    return mapvideo(monopage) && mapvideo(colourpage);
}

std::string enginefault(uc_err err) {
    switch (err) {
    case UC_ERR_INSN_INVALID:
        return "invalid opcode";
    case UC_ERR_FETCH_PROT:
    case UC_ERR_FETCH_UNMAPPED:
        return "jump outside memory";
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
        return "memory access outside memory";
    default:
        return "CPU fault";
    }
}

} // namespace

void enter(Core &c, const Entry &e) {
    Regs &r = c.m.r;
    r = Regs{};
    r.cs = e.cs;
    r.ip = e.ip;
    r.ss = e.ss;
    r.sp = e.sp;
    r.ds = r.es = e.psp;
    r.ax = e.ax;
    r.cx = 0x00FF;
    r.dx = e.psp;
    r.si = e.ip;
    r.di = e.sp;
    r.bp = 0x091C;
    r.flags = 0x7202;
    c.m.psp = e.psp;
    c.m.dta = Memory::lin(e.psp, 0x80);
}

namespace {

// HLT waits for the next hardware interrupt: with interrupts on, the next tick, after which
// the program goes on after it (into its own handler first where it took the tick); with
// them off it would wait for ever.
void halted(Core &c) {
    if (!(c.m.r.flags & 0x0200)) {
        reason = "halted with interrupts disabled";
        terminate(c, 0, 2);
        Regs none;
        if (!c.done)
            writeregs(eng, uc, none, c.m.r, true);
        return;
    }
    waittick();
    if (c.m.mem.rd8(Memory::lin(c.m.r.cs, c.m.r.ip)) == 0xF4)
        c.m.r.ip++;
}

int loop(Core &c) {
    Regs none;
    writeregs(eng, uc, none, c.m.r, true);
    while (!c.done) {
        c.jumped = false;
        ticktaker();
        if (retranslate)
            eng->ctl(uc, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), (uint64_t)0,
                     (uint64_t)Memory::size);
        retranslate = false;
        uc_err err = breakend()
                         ? UC_ERR_OK
                         : eng->start(uc, Memory::lin(c.m.r.cs, c.m.r.ip), Memory::size, 0, 0);
        if (c.done)
            break;
        restartcount++;
        bool ended = breakend();
        if (err == UC_ERR_OK && !ended && !c.jumped) {
            readregs(eng, uc, c.m.r); // the engine stopped by itself: at a HLT
            halted(c);
            continue;
        }
        // A stop from a hook left the engine's registers as the service wrote them; an end
        // here goes back to the parent, whose registers all come back.
        if (err != UC_ERR_OK || ended) {
            if (err != UC_ERR_OK) {
                reason = enginefault(err);
                terminate(c, 0, 2);
            } else {
                endbybreak(c);
            }
            if (!c.done)
                writeregs(eng, uc, none, c.m.r, true);
        }
    }
    return c.status;
}

} // namespace

void intinto(Core &c, uint8_t n, uint16_t ip) {
    Regs &r = c.m.r;
    uint16_t frame[3] = {r.flags, r.cs, ip}; // as the CPU pushes them
    for (uint16_t w : frame) {
        r.sp = (uint16_t)(r.sp - 2);
        c.m.mem.wr16(Memory::lin(r.ss, r.sp), w);
    }
    r.flags &= (uint16_t)~0x0300u; // IF and TF
    uint32_t v = vector(c.m.mem, n);
    r.cs = (uint16_t)(v >> 16);
    r.ip = (uint16_t)v;
}

int run(const std::vector<uint8_t> &image, const std::string &path, const std::string &tail,
        const std::string &env) {
    reason.clear();
    lastint = -1;
    eng = engine();
    Mapped mem;
    FileTable files; // the run's: every file still open is closed when it ends
    if (!eng || !mem.base || eng->open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) {
        errnum = enoexec;
        return -1;
    }
    std::unique_ptr<uc_engine, uc_err (*)(uc_engine *)> hold(uc, eng->close);
    auto core = std::make_unique<Core>();
    Core &c = *core;
    c.m.mem.base = mem.base;
    boot(c.m.mem);
    mcbinit(c.m.mem);
    Entry e;
    uint16_t parent = shell(c.m);
    Start s{path, tail, env, parent};
    Err err = parent ? load(c.m, image.data(), image.size(), s, e) : nomemory;
    if (err) {
        errnum = err == nomemory ? enomem : enoexec;
        return -1;
    }
    uc_hook h;
    if (!mapmemory(mem.base) ||
        eng->hookadd(uc, &h, UC_HOOK_INTR, (void *)onint, nullptr, 1, 0) != UC_ERR_OK ||
        !hookscreen() || !guardcode()) {
        errnum = enoexec;
        return -1;
    }
    inherithandles(c.m, parent, e.psp);
    uint32_t cr0 = 0x20; // NE: x87 exceptions as #MF, which the machine makes IRQ 13
    eng->write(uc, UC_X86_REG_CR0, &cr0);
    enter(c, e);
    Ticking ticking(c.m.mem); // before the ports' reset, which starts channel 0 and IRQ 0 as one
    videoload(c.m);
    std::fflush(nullptr);
    c.keys.emplace();
    int status;
    {
        running = &c;
        tickhooked = retranslate = false;
        Breaks breaks(c, stopengine);
        status = loop(c);
        running = nullptr;
    }
    c.keys.reset();
    videosync(c.m, true);
    if ((status >> 8) != 2)
        reason.clear();
    else if (reason.empty())
        reason = "ended abnormally";
    uc = nullptr;
    return status;
}

const std::string &endreason() {
    return reason;
}

uint64_t restarts() {
    return restartcount;
}

} // namespace dos::machine
