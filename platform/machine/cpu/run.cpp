// The run loop: one engine per program run, memory of our own mapped into it, and every
// INT the program executes handed to the services here. A service that moves CS:IP (exec,
// the end of a child, a vector the program took over) writes the new CS:IP from inside the
// hook, where the engine stops exactly between two instructions. The engine is never
// stopped from outside while a program is to go on: a stop by its timeout or from another
// thread was measured to corrupt a running program's registers. Ctrl-C stops it from the
// signal handler only when the program is to end anyway; a program that took INT 23h gets
// its Ctrl-C at its next DOS call, as on DOS.

#include "dos.h"
#include "files/keyboard.h"
#include "machine/cpu/engine.h"
#include "machine/kernel/core.h"
#include "machine/machine.h"
#include "sys.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace dos::machine {

namespace {

const Engine *eng;
uc_engine *uc;
Core *running;
std::string reason;
uint64_t restartcount;
volatile sig_atomic_t sigint;

const int regid[] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI,
                     UC_X86_REG_DI, UC_X86_REG_BP, UC_X86_REG_SP, UC_X86_REG_CS, UC_X86_REG_DS,
                     UC_X86_REG_ES, UC_X86_REG_SS, UC_X86_REG_IP};

uint16_t *field(Regs &r, int i) {
    uint16_t *f[] = {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.bp,
                     &r.sp, &r.cs, &r.ds, &r.es, &r.ss, &r.ip};
    return f[i];
}

void readregs(Regs &r) {
    for (int i = 0; i < 13; i++) {
        uint32_t v = 0;
        eng->read(uc, regid[i], &v);
        *field(r, i) = (uint16_t)v;
    }
    uint32_t fl = 0;
    eng->read(uc, UC_X86_REG_EFLAGS, &fl);
    r.flags = (uint16_t)fl;
}

// Writes the registers that differ from was (all of them with all), but IP: the engine is
// started at CS:IP afresh when a service moved it.
void writeregs(const Regs &was, Regs &now, bool all) {
    for (int i = 0; i < 12; i++)
        if (all || *field(now, i) != *field(const_cast<Regs &>(was), i)) {
            uint32_t v = *field(now, i);
            eng->write(uc, regid[i], &v);
        }
    if (all || now.flags != was.flags) {
        uint32_t fl = (uint32_t)(now.flags | 0x0002);
        eng->write(uc, UC_X86_REG_EFLAGS, &fl);
    }
}

void onsigint(int) {
    sigint = 1;
    if (running && ownvector(running->m.mem, 0x23))
        eng->stop(uc); // the program ends: its state need not survive the stop
}

// ---- The BIOS's own calls --------------------------------------------------------------------

uint8_t bcd(int v) {
    return (uint8_t)((v / 10) << 4 | v % 10);
}

// The local time, from one reading of the host's clock.
std::tm localnow(long &nsec) {
    timespec ts{};
    sys::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm lt{};
    localtime_r(&ts.tv_sec, &lt);
    nsec = ts.tv_nsec;
    return lt;
}

void ticks(Memory &m) {
    long nsec;
    std::tm lt = localnow(nsec);
    double secs = lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec + nsec / 1e9;
    uint32_t n = (uint32_t)(secs * 1193182.0 / 65536.0);
    m.wr16(0x46C, (uint16_t)n);
    m.wr16(0x46E, (uint16_t)(n >> 16));
}

Call clockcall(Core &c) {
    Regs &r = c.m.r;
    long nsec;
    std::tm lt = localnow(nsec);
    switch (r.ah()) {
    case 0x00:
        ticks(c.m.mem);
        r.cx = c.m.mem.rd16(0x46E);
        r.dx = c.m.mem.rd16(0x46C);
        r.setal(0);
        return Call::served;
    case 0x02:
        r.cx = (uint16_t)(bcd(lt.tm_hour) << 8 | bcd(lt.tm_min));
        r.dx = (uint16_t)(bcd(lt.tm_sec) << 8);
        r.ok();
        return Call::served;
    case 0x04:
        r.cx = (uint16_t)(bcd((lt.tm_year + 1900) / 100) << 8 | bcd(lt.tm_year % 100));
        r.dx = (uint16_t)(bcd(lt.tm_mon + 1) << 8 | bcd(lt.tm_mday));
        r.ok();
        return Call::served;
    default:
        return Call::unserved;
    }
}

std::string hex(const char *fmt, unsigned a, unsigned b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// Serves INT n natively.
Call serve(Core &c, uint8_t n) {
    Regs &r = c.m.r;
    switch (n) {
    case 0x00:
        c.m.why = "division by zero";
        return Call::fault;
    case 0x06:
        c.m.why = "invalid opcode";
        return Call::fault;
    case 0x20:
        terminate(c, 0, 0);
        return Call::served;
    case 0x21:
        return int21(c);
    case 0x23:
        terminate(c, 0, 1);
        return Call::served;
    case 0x24:
        r.setal(3); // fail the call
        return Call::served;
    case 0x27: {
        uint16_t largest;
        mcbresize(c.m.mem, c.m.psp, (uint16_t)((r.dx + 15u) / 16), largest);
        terminate(c, 0, 3);
        return Call::served;
    }
    case 0x10:
    case 0x16:
    case 0x1A: {
        Call k = n == 0x10 ? videocall(c.m) : n == 0x16 ? keyscall(c.m) : clockcall(c);
        if (k == Call::unserved)
            c.m.why = hex("unsupported BIOS call %02Xh/AH=%02Xh", n, r.ah());
        return k == Call::unserved ? Call::fault : k;
    }
    case 0x11:
        r.ax = c.m.mem.rd16(0x410);
        return Call::served;
    case 0x12:
        r.ax = c.m.mem.rd16(0x413);
        return Call::served;
    case 0x33:
        r.ax = 0; // no mouse
        return Call::served;
    case 0x01:
    case 0x03:
    case 0x04:
    case 0x08:
    case 0x1B:
    case 0x1C:
    case 0x28:
    case 0x2F:
        return Call::served; // nothing to do, as DOS's own handlers
    default:
        c.m.why = hex("unsupported interrupt %02Xh", n);
        return Call::fault;
    }
}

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

// Whether the INT just executed is the one in vector n's default handler.
bool fromstub(uint32_t after) {
    uint32_t at = after - 2;
    return at >= stubarea && at < stubarea + 256 * stubsize && (at - stubarea) % stubsize == 0;
}

void onint(uc_engine *, uint32_t intno, void *) {
    Core &c = *running;
    readregs(c.m.r);
    Regs was = c.m.r;
    ticks(c.m.mem);
    uint8_t n = (uint8_t)intno;
    uint32_t here = Memory::lin(c.m.r.cs, c.m.r.ip);
    // An INT n of a vector's default handler is served here whatever the vector holds now;
    // any other INT, and a CPU exception (division, INT3, INTO), goes to the program's own
    // handler when it took the vector.
    bool instruction = here >= 2 && c.m.mem.rd8(here - 2) == 0xCD && c.m.mem.rd8(here - 1) == n;
    bool ours = instruction && fromstub(here);
    if (!mcbchain(c.m.mem)) {
        // As DOS, which halts there: nothing of the program's is to be trusted any more.
        reason = "memory control blocks destroyed";
        c.done = true;
        c.status = 2 << 8;
    } else if (!ours && !ownvector(c.m.mem, n)) {
        intinto(c, n, c.m.r.ip);
    } else if (serve(c, n) == Call::fault) {
        reason = c.m.why;
        terminate(c, 0, 2);
    }
    if (c.done) {
        eng->stop(uc);
        return;
    }
    forgetcode(c, n, was);
    videosync(c.m, false);
    writeregs(was, c.m.r, false);
    if (c.m.r.cs != was.cs || c.m.r.ip != was.ip) {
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

void onvideo(uc_engine *, uc_mem_type, uint64_t addr, int, int64_t, void *) {
    if (videowrite(running->m, (uint32_t)addr) && !blocking)
        blocking = eng->hookadd(uc, &blockhook, UC_HOOK_BLOCK, (void *)onblock, nullptr, 1, 0) ==
                   UC_ERR_OK;
}

bool hookscreen() {
    uc_hook in, out, video;
    blocking = false;
    return eng->hookadd(uc, &in, UC_HOOK_INSN, (void *)onin, nullptr, 1, 0, UC_X86_INS_IN) ==
               UC_ERR_OK &&
           eng->hookadd(uc, &out, UC_HOOK_INSN, (void *)onout, nullptr, 1, 0, UC_X86_INS_OUT) ==
               UC_ERR_OK &&
           eng->hookadd(uc, &video, UC_HOOK_MEM_WRITE, (void *)onvideo, nullptr, 0xB8000,
                        0xB8000 + 80 * 25 * 2 - 1) == UC_ERR_OK;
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

// SIGINT served by the machine while a program runs, SIGQUIT ignored; restored after.
class Signals {
  public:
    Signals() {
        struct sigaction sa {};
        sa.sa_handler = onsigint;
        sigemptyset(&sa.sa_mask);
        sys::sigaction(SIGINT, &sa, &oldint);
        sa.sa_handler = SIG_IGN;
        sys::sigaction(SIGQUIT, &sa, &oldquit);
    }
    ~Signals() {
        sys::sigaction(SIGINT, &oldint, nullptr);
        sys::sigaction(SIGQUIT, &oldquit, nullptr);
    }

  private:
    struct sigaction oldint {};
    struct sigaction oldquit {};
};

// Maps memory: conventional memory, with the default handlers, may run code; the rest of the
// first MiB and the area above it may not, so that a jump there is seen. (Two areas: each
// more made a program that writes memory beside its code half as fast again.)
bool mapmemory(uint8_t *base) {
    struct Area {
        uint32_t from, to, prot;
    } areas[] = {{0, 0xA0000, UC_PROT_ALL}, {0xA0000, Memory::size, UC_PROT_READ | UC_PROT_WRITE}};
    for (const Area &a : areas)
        if (eng->map(uc, a.from, a.to - a.from, a.prot, base + a.from) != UC_ERR_OK)
            return false;
    return true;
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

// HLT waits for the next hardware interrupt: with interrupts on, the program goes on after
// it (no timer interrupt comes here), with them off it would wait for ever.
void halted(Core &c) {
    if (!(c.m.r.flags & 0x0200)) {
        reason = "halted with interrupts disabled";
        terminate(c, 0, 2);
        Regs none;
        if (!c.done)
            writeregs(none, c.m.r, true);
        return;
    }
    if (c.m.mem.rd8(Memory::lin(c.m.r.cs, c.m.r.ip)) == 0xF4)
        c.m.r.ip++;
}

int loop(Core &c) {
    Regs none;
    writeregs(none, c.m.r, true);
    while (!c.done) {
        c.jumped = false;
        uc_err err = eng->start(uc, Memory::lin(c.m.r.cs, c.m.r.ip), Memory::size, 0, 0);
        if (c.done)
            break;
        restartcount++;
        if (err == UC_ERR_OK && !sigint && !c.jumped) {
            readregs(c.m.r); // the engine stopped by itself: at a HLT
            halted(c);
            continue;
        }
        // A stop from a hook left the engine's registers as the service wrote them; an end
        // here goes back to the parent, whose registers all come back.
        if (err != UC_ERR_OK || sigint) {
            if (err != UC_ERR_OK)
                reason = enginefault(err);
            terminate(c, 0, err != UC_ERR_OK ? 2 : 1);
            sigint = 0;
            if (!c.done)
                writeregs(none, c.m.r, true);
        }
    }
    return c.status;
}

} // namespace

bool interrupted() {
    return sigint != 0;
}

void clearinterrupt() {
    sigint = 0;
}

bool ctrlbreak(Core &c) {
    if (!sigint)
        return false;
    sigint = 0;
    if (ownvector(c.m.mem, 0x23))
        terminate(c, 0, 1);
    else
        intinto(c, 0x23, (uint16_t)(c.m.r.ip - 2)); // the call is made again after it
    return true;
}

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
    eng = engine();
    Mapped mem;
    if (!eng || !mem.base || eng->open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) {
        errnum = enoexec;
        return -1;
    }
    std::unique_ptr<uc_engine, uc_err (*)(uc_engine *)> hold(uc, eng->close);
    auto core = std::make_unique<Core>();
    Core &c = *core;
    c.m.mem.base = mem.base;
    boot(c.m.mem);
    Entry e;
    Start s{path, tail, env, 0};
    if (Err err = load(c.m, image.data(), image.size(), s, e)) {
        errnum = err == nomemory ? enomem : enoexec;
        return -1;
    }
    uc_hook h;
    if (!mapmemory(mem.base) ||
        eng->hookadd(uc, &h, UC_HOOK_INTR, (void *)onint, nullptr, 1, 0) != UC_ERR_OK ||
        !hookscreen()) {
        errnum = enoexec;
        return -1;
    }
    stdhandles(c.m, e.psp);
    enter(c, e);
    videoload(c.m);
    std::fflush(nullptr);
    c.keys.emplace();
    Signals signals;
    sigint = 0;
    running = &c;
    int status = loop(c);
    running = nullptr;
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
