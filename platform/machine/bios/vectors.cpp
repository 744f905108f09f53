// The interrupt vectors and the BIOS data area of a fresh machine. Every vector starts at a
// handler of ours in the BIOS segment, F000:n*8: a program that chains to the old vector
// reaches the same service as its INT.

#include "files/image.h"
#include "machine/bios/bios.h"
#include "machine/bios/segment.h"

namespace dos::machine {

uint32_t vector(const Memory &m, uint8_t n) {
    return (uint32_t)m.rd16(n * 4u + 2) << 16 | m.rd16(n * 4u);
}

bool ownvector(const Memory &m, uint8_t n) {
    return vector(m, n) == ((uint32_t)stubseg << 16 | n * stubsize);
}

void boot(Memory &m) {
    for (uint32_t n = 0; n < 256; n++) {
        m.wr16(n * 4, (uint16_t)(n * stubsize));
        m.wr16(n * 4 + 2, stubseg);
    }
    biossegment(m);
    // Equipment: a colour adapter at 80 columns, a coprocessor, a floppy drive, a second one
    // when B: holds an image.
    m.wr16(0x410, host::inserted(1) ? 0x0063 : 0x0023);
    m.wr16(0x413, 640); // conventional memory in KiB
    m.wr8(0x449, 3);    // video mode 3, 80 x 25
    m.wr16(0x44A, 80);
    m.wr8(0x484, 24);
}

} // namespace dos::machine
