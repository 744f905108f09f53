// The DOS machine's loader on arbitrary images: any bytes are loaded as a COM or an EXE or
// refused, never anything else.
//
// Every input is an image. The loader returns 0, badformat or nomemory. Refused, memory is
// exactly as it was. Loaded, the chain of memory control blocks is whole, nothing changed
// outside conventional memory's blocks (vectors, default handlers, BIOS data, the area above
// 640 KiB), free blocks kept their contents, the PSP begins with INT 20h and holds the tail.

#include "check.h"
#include "machine/bios/bios.h"
#include "machine/kernel/processes/memory.h"
#include "machine/kernel/processes/processes.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace dos::machine;

namespace {

struct Fresh {
    uint8_t *booted, *mem;
    Fresh()
        : booted(static_cast<uint8_t *>(std::calloc(Memory::size, 1))),
          mem(static_cast<uint8_t *>(std::calloc(Memory::size, 1))) {
        Memory m;
        m.base = booted;
        boot(m);
        mcbinit(m); // DOS's memory on the fresh PC, as a run makes it
    }
};

bool same(const uint8_t *a, const uint8_t *b, uint32_t from, uint32_t to) {
    return std::memcmp(a + from, b + from, to - from) == 0;
}

// The free blocks of the chain kept what the fresh memory had there.
void freekept(const Memory &m, const uint8_t *was) {
    for (uint32_t seg = firstmcb;;) {
        uint32_t at = seg * 16;
        uint16_t owner = m.rd16(at + 1), size = m.rd16(at + 3);
        if (owner == 0)
            fz::require(same(m.base, was, at + 16, at + 16 + size * 16u), "free block kept",
                        std::to_string(seg));
        if (m.rd8(at) == 'Z')
            return;
        seg += 1u + size;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Fresh f;
    std::memcpy(f.mem, f.booted, Memory::size);
    Machine m;
    m.mem.base = f.mem;
    Start s{"C:\\PROG.EXE", " a:b.c d", "PATH=C:\\\0", 0};
    Entry e;
    dos::Err err = load(m, data, size, s, e);
    fz::require(!err || err == dos::badformat || err == dos::nomemory, "result",
                std::to_string(err.n));
    if (err) {
        fz::require(same(f.mem, f.booted, 0, Memory::size), "refused image leaves memory");
        return 0;
    }
    fz::require(mcbchain(m.mem), "chain whole after a load");
    fz::require(same(f.mem, f.booted, 0, firstmcb * 16u), "below the first MCB untouched");
    fz::require(same(f.mem, f.booted, memtop * 16u, Memory::size), "above 640 KiB untouched");
    freekept(m.mem, f.booted);
    uint32_t psp = e.psp * 16u;
    fz::require(m.mem.rd16(psp) == 0x20CD, "PSP starts with INT 20h");
    fz::require(m.mem.rd8(psp + 0x80) == 8 && m.mem.rd8(psp + 0x89) == '\r', "tail in the PSP");
    return 0;
}
