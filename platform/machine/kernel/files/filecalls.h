// What the file services share (internal to machine/): results of a call, names read from
// the program's memory and placed on a disk, and the calls that the table of INT 21h hands on.
#pragma once

#include "files/disks.h"
#include "machine/kernel/calls.h"
#include "machine/kernel/files/names83.h"
#include "machine/services.h"

#include <string>

namespace dos::machine {

// DS:DX, where most of these calls take their name or buffer.
inline uint32_t dsdx(const Machine &m) {
    return Memory::lin(m.r.ds, m.r.dx);
}

// A drive as the disk calls number it (0 the current disk, 1 A, ...): the disk's index, or -1
// when it names none.
int diskof(uint8_t number);

// A disk as DOS reports it (36h and the drive parameter block): clusters of spc 512-byte
// sectors, at most 65535 of them; false when the drive names no disk.
struct Geometry {
    uint16_t spc = 1, clusters = 0, avail = 0;
};
bool geometry(int drive, Geometry &g);

// The NUL-terminated path at addr into text: false (m.why set) when it runs off memory
// before its NUL, else code is noerror, or 3 when it is longer than DOS's 127 characters.
bool readpath(Machine &m, uint32_t addr, std::string &text, Err &code);

// A path placed on a disk.
enum class Want {
    existing, // a file or device that must exist
    fresh,    // a name that may be new: a new one is spelled in lower case
    folder,   // an existing directory, the whole path
    search,   // a find pattern: its directory is placed, its last name kept as written
};
struct Target {
    host::Resolved r; // the entry (for search: its directory)
    std::string last; // the last name as written
    bool exists = false;
    Device dev = Device::none;
};
// Places a path, each name cut to 8.3 as DOS cuts it: 0, or 3 when a directory on the way is
// not there (or can be no 8.3 name, or lies above a root, or the disk is none), 2 when an
// existing name is not there or can be no 8.3 name.
Err locate(const std::string &text, Want want, Target &t);
// readpath and locate in one: false on a fault; else code as they give it.
bool pathat(Machine &m, uint32_t addr, Want want, Target &t, Err &code);
// pathat for a call that fails with its code: false with the call's result in c.
bool target(Machine &m, uint32_t addr, Want want, Target &t, Call &c);
// The host path of a new entry name in the host directory dir.
std::string hostentry(const std::string &dir, const std::string &name);

// Whether a search for the attributes want shows an entry of attributes attr: directories,
// hidden and system entries only when it asks for them, as DOS searches.
inline bool shown(uint8_t attr, uint8_t want) {
    return (attr & 0x16 & ~want) == 0;
}

// Longest DOS text of a directory below its disk's root: what 47h's 64 bytes hold.
constexpr size_t maxdir = 63;

// The calls, as the table of INT 21h (kernel/calls.cpp) hands them on.
// Disks, the DTA, directories, delete, attributes, rename (dirs.cpp).
Call diskselect(Machine &m);  // 0Eh
Call currentdisk(Machine &m); // 19h
Call setdta(Machine &m);      // 1Ah
Call getdta(Machine &m);      // 2Fh
Call freespace(Machine &m);   // 36h
Call newdir(Machine &m);      // 39h
Call deldir(Machine &m);      // 3Ah
Call setdir(Machine &m);      // 3Bh
Call delfile(Machine &m);     // 41h
Call attributes(Machine &m);  // 43h
Call getdir(Machine &m);      // 47h
Call renfile(Machine &m);     // 56h
// Handles (fileio.cpp).
Call hcreate(Machine &m); // 3Ch, 5Bh
Call hopen(Machine &m);   // 3Dh
Call hclose(Machine &m);  // 3Eh
Call hread(Machine &m);   // 3Fh
Call hwrite(Machine &m);  // 40h
Call hseek(Machine &m);   // 42h
Call hioctl(Machine &m);  // 44h
Call hdup(Machine &m);    // 45h
Call hdup2(Machine &m);   // 46h
Call hdate(Machine &m);   // 57h
Call htemp(Machine &m);   // 5Ah
// The later handle calls (fileext.cpp).
Call lock(Machine &m);    // 5Ch
Call commit(Machine &m);  // 68h, 6Ah
Call extopen(Machine &m); // 6Ch
// The canonical path of a name (truename.cpp).
Call truename(Machine &m); // 60h
// The FCB file calls (fcbfile.cpp).
Call fcbopen(Machine &m);       // 0Fh
Call fcbclose(Machine &m);      // 10h
Call fcbsearch(Machine &m);     // 11h, 12h
Call fcbdelete(Machine &m);     // 13h
Call fcbsequential(Machine &m); // 14h, 15h
Call fcbcreate(Machine &m);     // 16h
Call fcbrename(Machine &m);     // 17h
Call fcbrandom(Machine &m);     // 21h, 22h
Call fcbsize(Machine &m);       // 23h
Call fcbsetrandom(Machine &m);  // 24h
Call fcbblock(Machine &m);      // 27h, 28h
// Find first, find next (find.cpp).
Call findcall(Machine &m); // 4Eh, 4Fh

// Parses a file name at addr into the FCB at fcb as INT 21h/29h does with the flags in how.
// Returns AL's value; used is the count of bytes taken (fcb.cpp).
uint8_t parsefcb(Memory &m, uint32_t addr, uint32_t fcb, uint8_t how, uint32_t &used);

// INT 25h and 26h (n): absolute disk reads and writes (absdisk.cpp).
Call absdisk(Machine &m, uint8_t n);

// Ends the searches a program started (at its end).
void endsearches(uint16_t psp);
void endsearches(); // every program's, at the end of the run

} // namespace dos::machine
