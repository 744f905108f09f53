// Port I/O for DOS programs: the timer (40h-43h) and the speaker gate (61h) drive the
// platform's speaker at 1193181 / divisor Hz, channel 0 the rate of IRQ 0, whose interrupt
// controller (20h, 21h) is the timer's; the colour adapter's status (3DAh) has retrace
// bits that toggle at each read, so that a program waiting for retrace goes on, and its
// screen is shown there. Every other port reads FFh and takes writes without effect.

#include "machine/bios/ports.h"
#include "clock.h"
#include "machine/bios/bios.h"
#include "machine/bios/timer.h"
#include "sound/speaker.h"

namespace dos::machine {

namespace {

constexpr int64_t timerhz = 1193181;

struct Channel {
    int64_t since = 0;          // when the count started
    unsigned divisor = 0x10000; // 0 written means 65536
    int access = 3;             // 1 low byte, 2 high byte, 3 low then high
    bool high = false;          // the next byte of a two-byte access is the high one
    uint8_t low = 0;            // a low byte written, waiting for its high one
    int latched = -1;           // a counter value latched for reading, or -1
};

Channel ch[3];
uint8_t gate;      // port 61h's bits 0 (timer 2's gate) and 1 (speaker data)
unsigned sounding; // the divisor the speaker sounds, 0 silent
unsigned reads;    // status reads, for the toggling bits

// The count now: down from the divisor at the timer's rate.
unsigned count(const Channel &c) {
    int64_t ticks = (host::monotonic() - c.since) * timerhz / 1000000000;
    return (unsigned)(c.divisor - ticks % c.divisor) & 0xFFFF;
}

void speaker() {
    unsigned want = (gate & 3) == 3 ? ch[2].divisor : 0;
    if (want != sounding)
        host::sounddivisor(want);
    sounding = want;
}

void control(uint8_t v) {
    int n = v >> 6;
    if (n == 3)
        return; // read-back: not served
    Channel &c = ch[n];
    int access = (v >> 4) & 3;
    if (access == 0) {
        c.latched = (int)count(c);
        return;
    }
    c.access = access;
    c.high = false;
}

void load(int n, uint8_t v) {
    Channel &c = ch[n];
    unsigned value;
    if (c.access == 3 && !c.high) {
        c.low = v;
        c.high = true;
        return;
    }
    if (c.access == 3) {
        value = (unsigned)(v << 8 | c.low);
        c.high = false;
    } else {
        value = c.access == 1 ? v : (unsigned)v << 8;
    }
    c.divisor = value ? value : 0x10000;
    c.since = host::monotonic();
    if (n == 0)
        timerrate(c.since, c.divisor);
    if (n == 2)
        speaker();
}

uint8_t read(int n) {
    Channel &c = ch[n];
    unsigned value = c.latched >= 0 ? (unsigned)c.latched : count(c);
    bool high = c.access == 2 || (c.access == 3 && c.high);
    if (c.access == 3)
        c.high = !c.high;
    if (c.latched >= 0 && (c.access != 3 || !c.high))
        c.latched = -1; // both bytes taken
    return (uint8_t)(high ? value >> 8 : value);
}

} // namespace

void portsreset() {
    for (Channel &c : ch)
        c = Channel{host::monotonic()};
    timerrate(ch[0].since, ch[0].divisor);
    gate = 0;
    speaker();
    reads = 0;
}

uint8_t portin(Machine &m, uint16_t port) {
    switch (port) {
    case 0x20:
    case 0x21:
        return picin(port);
    case 0x40:
    case 0x41:
    case 0x42:
        return read(port - 0x40);
    case 0x61:
        // Bit 4 (memory refresh) and bit 5 (timer 2's output) toggle, as programs time by them.
        return (uint8_t)(gate | ((++reads & 1) ? 0x30 : 0x00));
    case 0x3DA:
        videosync(m, false); // a program that waits for retrace is about to draw
        return (++reads & 1) ? 0x09 : 0x00;
    default:
        return 0xFF;
    }
}

void portout(Machine &, uint16_t port, uint8_t value) {
    switch (port) {
    case 0x20:
    case 0x21:
        picout(port, value);
        break;
    case 0x40:
    case 0x41:
    case 0x42:
        load(port - 0x40, value);
        break;
    case 0x43:
        control(value);
        break;
    case 0x61:
        gate = value & 3;
        speaker();
        break;
    default:
        break;
    }
}

} // namespace dos::machine
