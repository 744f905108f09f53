// The BIOS side until the screen's own lands: no video or keyboard call served, ports with
// no device, video memory neither loaded nor shown.

#include "machine/services.h"

namespace dos::machine {

Call videocall(Machine &) {
    return Call::unserved;
}

Call keyscall(Machine &) {
    return Call::unserved;
}

uint8_t portin(Machine &, uint16_t) {
    return 0xFF;
}

void portout(Machine &, uint16_t, uint8_t) {}

void videoload(Machine &) {}

bool videosync(Machine &, bool) {
    return false;
}

} // namespace dos::machine
