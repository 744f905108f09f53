// IRQ 0 at channel 0's rate (1193181 / 65536 Hz unless the program sets another divisor),
// counted into 0040:006Ch/6Eh with the midnight flag at 0470h, or delivered to the program;
// and INT 1Ah, the count and the real-time clock's time and date.

#include "machine/bios/timer.h"
#include "clock.h"
#include "ending.h"
#include "machine/bios/bios.h"
#include "sys.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

namespace dos::machine {

namespace {

constexpr double timerhz = 1193181;
constexpr uint32_t day = 0x1800B0; // ticks from midnight to midnight
constexpr uint32_t count = 0x46C, midnightflag = 0x470;

std::mutex lock;
std::condition_variable wake;
std::thread worker;
bool stopping;
Memory *mem;
int64_t epoch;           // when channel 0 was last loaded
double period;           // ns between two ticks
uint64_t given;          // ticks since epoch counted or delivered
bool owned;              // the program's handlers take the ticks
bool inservice;          // the last tick delivered has not been acknowledged
uint8_t mask;            // the interrupt controller's mask
std::atomic<bool> ready; // owned, a tick due, not in service, not masked

uint64_t due(int64_t now) {
    return now <= epoch ? 0 : (uint64_t)((double)(now - epoch) / period);
}

void recount() {
    ready.store(owned && !inservice && !(mask & 1) && due(host::monotonic()) > given,
                std::memory_order_relaxed);
}

void advance(Memory &m, uint64_t n) {
    uint64_t t = (uint64_t)m.rd16(count) | (uint64_t)m.rd16(count + 2) << 16;
    t += n;
    if (t >= day) {
        t %= day;
        m.wr8(midnightflag, 1);
    }
    m.wr16(count, (uint16_t)t);
    m.wr16(count + 2, (uint16_t)(t >> 16));
}

// What is due by the platform's clock: counted while the BIOS takes the ticks, else marked
// for delivery. Under the lock.
void catchup() {
    uint64_t now = due(host::monotonic());
    if (!owned && now > given) {
        advance(*mem, now - given);
        given = now;
    }
    recount();
}

// The thread waits out the distance to the next tick as the platform's clock gives it, at
// most one period at a time: a clock that tests hold still or move by leaps is followed
// within a period, and never raced or spun on.
void run() {
    std::unique_lock<std::mutex> hold(lock);
    while (!stopping) {
        catchup();
        int64_t now = host::monotonic();
        int64_t next = epoch + (int64_t)((double)(due(now) + 1) * period) + 1;
        int64_t wait = next - now < (int64_t)period ? next - now : (int64_t)period;
        wake.wait_for(hold, std::chrono::nanoseconds(wait > 0 ? wait : 0));
    }
}

uint32_t timeofday() {
    timespec ts{};
    sys::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm lt{};
    localtime_r(&ts.tv_sec, &lt);
    double secs = lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec + ts.tv_nsec / 1e9;
    return (uint32_t)(secs * timerhz / 65536.0) % day;
}

} // namespace

Ticking::Ticking(Memory &m) {
    mem = &m;
    ticksset(m, timeofday());
    m.wr8(midnightflag, 0);
    epoch = host::monotonic();
    period = 65536 * 1e9 / timerhz;
    given = 0;
    owned = inservice = stopping = false;
    mask = 0;
    ready = false;
    host::Holdsignals hold; // the thread keeps them blocked: they are the main thread's
    worker = std::thread(run);
}

Ticking::~Ticking() {
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    wake.notify_one();
    worker.join();
    mem = nullptr;
}

void timerowner(bool program) {
    std::lock_guard<std::mutex> hold(lock);
    if (owned == program)
        return;
    owned = program;
    if (!program) {
        inservice = false;
        uint64_t now = due(host::monotonic());
        if (now > given)
            advance(*mem, now - given); // what was not delivered, the BIOS counts
        given = now;
    }
    recount();
}

bool tickready() {
    return ready.load(std::memory_order_relaxed);
}

void tickgiven() {
    std::lock_guard<std::mutex> hold(lock);
    given++;
    inservice = true;
    ready.store(false, std::memory_order_relaxed);
}

void waittick() {
    std::unique_lock<std::mutex> hold(lock);
    int64_t next = epoch + (int64_t)((double)(due(host::monotonic()) + 1) * period) + 1;
    hold.unlock();
    host::sleepuntil(next);
    hold.lock();
    catchup();
}

void tickswaited() {
    std::lock_guard<std::mutex> hold(lock);
    if (mem)
        catchup();
}

void picout(uint16_t port, uint8_t value) {
    std::lock_guard<std::mutex> hold(lock);
    if (port == 0x21)
        mask = value;
    else if ((value & 0xF8) == 0x20 && (value == 0x20 || (value & 7) == 0))
        inservice = false; // a nonspecific end of interrupt, or IRQ 0's own
    recount();
}

uint8_t picin(uint16_t port) {
    std::lock_guard<std::mutex> hold(lock);
    return port == 0x21 ? mask : 0x00;
}

void timerrate(int64_t since, unsigned divisor) {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!mem)
            return;
        uint64_t now = due(since);
        if (!owned && now > given)
            advance(*mem, now - given);
        epoch = since;
        period = divisor * 1e9 / timerhz;
        given = 0;
        recount();
    }
    wake.notify_one();
}

uint32_t ticksread(Memory &m, uint8_t &midnight) {
    std::lock_guard<std::mutex> hold(lock);
    if (mem)
        catchup();
    midnight = m.rd8(midnightflag);
    m.wr8(midnightflag, 0);
    return (uint32_t)m.rd16(count) | (uint32_t)m.rd16(count + 2) << 16;
}

void ticksset(Memory &m, uint32_t value) {
    std::lock_guard<std::mutex> hold(lock);
    m.wr16(count, (uint16_t)value);
    m.wr16(count + 2, (uint16_t)(value >> 16));
}

namespace {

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

} // namespace

Call clockcall(Machine &m) {
    Regs &r = m.r;
    long nsec;
    std::tm lt = localnow(nsec);
    switch (r.ah()) {
    case 0x00: {
        uint8_t midnight;
        uint32_t n = ticksread(m.mem, midnight);
        r.cx = (uint16_t)(n >> 16);
        r.dx = (uint16_t)n;
        r.setal(midnight);
        return Call::served;
    }
    case 0x01:
        ticksset(m.mem, (uint32_t)r.cx << 16 | r.dx);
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

} // namespace dos::machine
