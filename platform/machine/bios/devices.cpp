// The equipment word (INT 11h) and the memory size (12h) from the BIOS data area, and the
// BIOS services of devices that DOS programs do not get here: INT 13h (disks: but for the
// floppy images of bios/disk13.cpp, the drive does not answer, as one without a diskette;
// 15h: no such drive), 14h (serial ports) and 17h (printers) answer as a BIOS without them
// does (the equipment word at 0410h names no port and no printer), and print screen (05h)
// and the bootstrap (19h) return.

#include "machine/bios/bios.h"
#include "machine/bios/disk13.h"

namespace dos::machine {

namespace {

constexpr uint32_t diskstatus = 0x441;
constexpr uint8_t timeout = 0x80; // the drive did not answer

} // namespace

Call devicecall(Machine &m, uint8_t n) {
    Regs &r = m.r;
    switch (n) {
    case 0x11:
        r.ax = m.mem.rd16(0x410);
        return Call::served;
    case 0x12:
        r.ax = m.mem.rd16(0x413);
        return Call::served;
    case 0x13:
        if (imagefloppy(r.dx & 0xFF))
            return floppycall(m);
        if (r.ah() == 0x01) { // the last operation's status
            r.setah(m.mem.rd8(diskstatus));
        } else if (r.ah() == 0x15) { // drive type: no such drive
            r.setah(0);
            r.ok();
            return Call::served;
        } else {
            r.setah(timeout);
            m.mem.wr8(diskstatus, timeout);
        }
        r.flags = (uint16_t)(r.ah() ? r.flags | 1 : r.flags & ~1u);
        return Call::served;
    case 0x14:
        r.ax = (uint16_t)(timeout << 8); // the port timed out, its modem lines all low
        return Call::served;
    case 0x17:
        r.setah(0x01 | 0x08); // timed out, I/O error: not ready
        return Call::served;
    default:
        return Call::served; // 05h, 19h
    }
}

} // namespace dos::machine
