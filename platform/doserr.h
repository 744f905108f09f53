// DOS's error codes, as a failing DOS call gives them in AX (internal to the platform): the
// type the file operations behind the DOS machine and the machine's calls share.
#pragma once

#include <cstdint>

namespace dos {

// A DOS error code: a type of its own, never to be taken for one of the platform's runtime
// error numbers (errnum, dos.h), whose values overlap DOS's.
struct Err {
    uint16_t n = 0;
    constexpr Err() = default;
    constexpr explicit Err(uint16_t v) : n(v) {}
    constexpr explicit operator bool() const {
        return n != 0;
    }
    constexpr bool operator==(Err o) const {
        return n == o.n;
    }
    constexpr bool operator!=(Err o) const {
        return n != o.n;
    }
};

constexpr Err noerror{0}, badfunction{0x01}, nofile{0x02}, nopath{0x03}, toomany{0x04},
    denied{0x05}, badhandle{0x06}, chainbroken{0x07}, nomemory{0x08}, badblock{0x09}, badenv{0x0A},
    badformat{0x0B}, badaccess{0x0C}, baddata{0x0D}, baddrive{0x0F}, curdir{0x10}, otherdisk{0x11},
    nomore{0x12}, sharing{0x20}, lockfail{0x21}, unsupported{0x32}, exists{0x50}, cannotmake{0x52};

} // namespace dos

namespace dos::host {

// A host error number (errno) translated, by the two maps of the platform: into the row of
// the runtime's error table (errnum, dos.h), -1 when it has none of its own ...
int crterrno(int hosterr);
// ... and into the DOS code a DOS call fails with: nofile, toomany, nomemory, otherdisk or
// exists, denied for any other.
Err doserr(int hosterr);

} // namespace dos::host
