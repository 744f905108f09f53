// INT 21h's file, directory, disk and find calls: which group serves which, and how a call
// reports its result.

#include "machine/kernel/filecalls.h"
#include "machine/kernel/handles.h"

namespace dos::machine {

Call fail(Machine &m, uint16_t code) {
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

int diskof(uint8_t number) {
    int drive = number == 0 ? host::disks().current : number - 1;
    return drive < 26 && host::disks().disk[drive].present ? drive : -1;
}

Call filecall(Machine &m) {
    switch (m.r.ah()) {
    case 0x0E: // select disk
    case 0x19: // current disk
    case 0x1A: // set DTA
    case 0x2F: // get DTA
    case 0x36: // free space
    case 0x39: // make directory
    case 0x3A: // remove directory
    case 0x3B: // change directory
    case 0x41: // delete
    case 0x43: // attributes
    case 0x47: // current directory
    case 0x56: // rename
        return dircall(m);
    case 0x3C: // create
    case 0x3D: // open
    case 0x3E: // close
    case 0x3F: // read
    case 0x40: // write
    case 0x42: // seek
    case 0x44: // IOCTL
    case 0x45: // duplicate
    case 0x46: // force duplicate
    case 0x57: // file date and time
    case 0x5A: // create temporary
    case 0x5B: // create new
        return iocall(m);
    case 0x4E: // find first
    case 0x4F: // find next
        return findcall(m);
    case 0x67: // set handle count
        return handlecount(m);
    default:
        return Call::unserved;
    }
}

} // namespace dos::machine
