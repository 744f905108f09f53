// The BIOS (internal to machine/): the vectors and data area of a fresh machine, and the
// services that programs reach by INT: video, keyboard, ports, INT 15h and the devices the
// machine has not. Where things lie in its segment: bios/segment.h.
#pragma once

#include "machine/services.h"

namespace dos::machine {

// ---- Vectors (bios/vectors.cpp) --------------------------------------------------------------

// Installs the vectors, the BIOS segment and the BIOS data area in fresh memory (DOS makes
// its memory control blocks after).
void boot(Memory &m);
// The vector of n as the program sees it.
uint32_t vector(const Memory &m, uint8_t n);
// Whether vector n is still its default handler in the BIOS segment.
bool ownvector(const Memory &m, uint8_t n);

// ---- Services ----------------------------------------------------------------------------------

Call videocall(Machine &m);                // INT 10h (bios/video.cpp)
Call keyscall(Machine &m);                 // INT 16h (bios/keys.cpp)
Call systemcall(Machine &m);               // INT 15h (bios/int15.cpp)
Call clockcall(Machine &m);                // INT 1Ah (bios/timer.cpp)
Call devicecall(Machine &m, uint8_t n);    // INT 11h-14h, 17h, 05h, 19h (bios/devices.cpp)
uint8_t portin(Machine &m, uint16_t port); // ports with no device read FFh (bios/ports.cpp)
void portout(Machine &m, uint16_t port, uint8_t value);

// ---- Keys (bios/keys.cpp) ----------------------------------------------------------------------

// The machine reaches these through the console table (machine/console.h).
namespace dev {

// The next key of the one keyboard (screen/keyqueue.h): waiting for it and taking it (-1 at
// end of input, -2 when Ctrl-C came meanwhile; what the program drew shows first), or
// looking (nokey when none waits, endofinput).
int waitkey();
int peekkey();
// A look for a key (16h/01h, 11h; 21h/06h, 0Bh) that found the end of the input: whether the
// program is to end (Machine::why set), having done nothing but such looks for a second.
bool lookended(Machine &m);
// Every INT the program makes, before it is served: what lookended counts as a look.
void notecall(Machine &m, uint8_t n);

} // namespace dev

// ---- Video memory (bios/video.cpp) -------------------------------------------------------------

// Video memory at B800h and the console's cells: videoload puts the cells (and the BIOS data
// area's video fields) into memory when a program starts; videosync shows what the program
// changed there, at most every 20 ms unless final (its end). Returns whether it drew.
void videoload(Machine &m);
bool videosync(Machine &m, bool final);
// Shows at once what the program changed in video memory: before the machine waits for a key.
void videoflush();
// The engine's hooks for the screen side: a write into video memory (address addr), after
// which the machine should come back at every block (videoblock) until one returns false.
bool videowrite(Machine &m, uint32_t addr);
bool videoblock(Machine &m);

} // namespace dos::machine
