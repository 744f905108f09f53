// INT 25h and 26h, DOS's absolute disk read and write, on image disks: AL the drive (0 for
// A:), CX sectors from logical sector DX into DS:BX, or with CX FFFFh DS:BX at a packet of
// the first sector (dword), the count (word) and the buffer (far pointer). An image is read
// only, so a write fails as on a write-protected disk; a drive on a host directory has no
// sectors and is not ready. A failure sets CF with the BIOS's status in AH and the critical
// error code in AL. Both return with the caller's flags still on the stack (the BIOS
// segment's handlers end in RETF), as DOS's do.

#include "files/image.h"
#include "machine/kernel/files/filecalls.h"

namespace dos::machine {

namespace {

constexpr uint16_t notready = 0x8002, protect = 0x0300, notfound = 0x0408, dmafail = 0x080C;

uint16_t readsectors(Machine &m, const host::Fat &fat) {
    Regs &r = m.r;
    uint32_t first = r.dx, count = r.cx, buffer = Memory::lin(r.ds, r.bx);
    if (r.cx == 0xFFFF) {
        uint32_t packet = Memory::lin(r.ds, r.bx);
        if (!m.mem.span(packet, 10))
            return dmafail;
        first = m.mem.rd16(packet) | (uint32_t)m.mem.rd16(packet + 2) << 16;
        count = m.mem.rd16(packet + 4);
        buffer = Memory::lin(m.mem.rd16(packet + 8), m.mem.rd16(packet + 6));
    }
    uint8_t *to = m.mem.at(buffer, count * fat.sectorsize());
    if (!to)
        return dmafail;
    return fat.sectors(first, count, to) ? 0 : notfound;
}

} // namespace

Call absdisk(Machine &m, uint8_t n) {
    Regs &r = m.r;
    const host::Fat *fat = host::inserted(r.al());
    uint16_t error = !fat ? notready : n == 0x26 ? protect : readsectors(m, *fat);
    if (error)
        r.fail(Err{error});
    else
        r.ok();
    return Call::served;
}

} // namespace dos::machine
