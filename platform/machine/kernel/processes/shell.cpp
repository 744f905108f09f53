// The shell that the first program of a run is started from, as a program started at
// COMMAND.COM's prompt finds it through PSP:16h: a PSP of its own in a block it owns, with
// INT 20h at offset 0, itself as its parent, the standard handles and an environment.

#include "machine/bios/bios.h"
#include "machine/kernel/files/handles.h"
#include "machine/kernel/processes/memory.h"
#include "machine/kernel/processes/processes.h"

#include <cstring>

namespace dos::machine {

namespace {

constexpr uint16_t psppara = 0x10; // the PSP alone: the shell runs no code of its own
constexpr uint16_t envpara = 1;    // an empty environment: its closing NUL

} // namespace

uint16_t shell(Machine &m) {
    Memory &mem = m.mem;
    uint16_t seg = 0, env = 0, largest = 0;
    if (mcballoc(mem, psppara, 0xFFFF, seg, largest) ||
        mcballoc(mem, envpara, 0xFFFF, env, largest))
        return 0;
    mem.wr16((seg - 1) * 16u + 1, seg); // both blocks the shell's own, as COMMAND.COM's are
    mem.wr16((env - 1) * 16u + 1, seg);
    std::memset(mem.base + env * 16u, 0, 16);
    uint32_t p = seg * 16u;
    std::memset(mem.base + p, 0, 0x100);
    mem.wr16(p, 0x20CD);
    mem.wr16(p + 2, (uint16_t)(seg + psppara));
    for (uint8_t v = 0x22; v <= 0x24; v++) {
        uint32_t vec = vector(mem, v);
        mem.wr16(p + 0x0A + (v - 0x22) * 4u, (uint16_t)vec);
        mem.wr16(p + 0x0C + (v - 0x22) * 4u, (uint16_t)(vec >> 16));
    }
    mem.wr16(p + 0x16, seg);
    mem.wr16(p + 0x2C, env);
    mem.wr16(p + 0x40, 0x0005);
    mem.wr8(p + 0x50, 0xCD);
    mem.wr8(p + 0x51, 0x21);
    mem.wr8(p + 0x52, 0xCB);
    stdhandles(m, seg);
    return seg;
}

} // namespace dos::machine
