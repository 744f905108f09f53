// INT 13h on floppy images (internal to machine/): bios/disk13.cpp.
#pragma once

#include "machine/services.h"

namespace dos::machine {

// Whether BIOS drive drive (DL) is A: or B: holding an image.
bool imagefloppy(uint8_t drive);
// INT 13h on such a drive: the call AH names, its status in AH and the BIOS data area, CF
// set when it failed.
Call floppycall(Machine &m);

} // namespace dos::machine
