// What the file services share (internal to machine/): results of a call, names read from
// the program's memory and placed on a disk, and the groups of calls that filecall hands on.
#pragma once

#include "files/disks.h"
#include "machine/kernel/core.h"
#include "machine/kernel/names83.h"
#include "machine/services.h"

#include <string>

namespace dos::machine {

// DOS's error codes of these calls, beside the core's (badfunction, nofile, nopath, denied).
enum : uint16_t {
    toomany = 0x04,
    badhandle = 0x06,
    badaccess = 0x0C,
    baddrive = 0x0F,
    curdir = 0x10,
    otherdisk = 0x11,
    nomore = 0x12,
    exists = 0x50,
};

// A call that failed: CF set, AX the code, and the code kept for 21h/59h.
Call fail(Machine &m, uint16_t code);
// A call that went through: CF clear.
Call done(Machine &m);
// A call that ends the program abnormally: why says what.
Call fault(Machine &m, const char *why);

// DS:DX, where most of these calls take their name or buffer.
inline uint32_t dsdx(const Machine &m) {
    return Memory::lin(m.r.ds, m.r.dx);
}

// A drive as the disk calls number it (0 the current disk, 1 A, ...): the disk's index, or -1
// when it names none.
int diskof(uint8_t number);

// The NUL-terminated path at addr into text: false (m.why set) when it runs off memory
// before its NUL, else code is 0, or 3 when it is longer than DOS's 127 characters.
bool readpath(Machine &m, uint32_t addr, std::string &text, int &code);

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
int locate(const std::string &text, Want want, Target &t);
// readpath and locate in one: false on a fault; else code as they give it.
bool pathat(Machine &m, uint32_t addr, Want want, Target &t, int &code);
// pathat for a call that fails with its code: false with the call's result in c.
bool target(Machine &m, uint32_t addr, Want want, Target &t, Call &c);
// The host path of a new entry name in the host directory dir.
std::string hostentry(const std::string &dir, const std::string &name);

// Longest DOS text of a directory below its disk's root: what 47h's 64 bytes hold.
constexpr size_t maxdir = 63;

Call iocall(Machine &m);   // handles: create, open, close, read, write, seek, IOCTL, dup, date
Call dircall(Machine &m);  // disks, the DTA, directories, delete, attributes, rename
Call findcall(Machine &m); // find first, find next

// Ends the searches a program started (at its end).
void endsearches(uint16_t psp);
void endsearches(); // every program's, at the end of the run

} // namespace dos::machine
