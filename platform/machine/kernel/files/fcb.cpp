// INT 21h/29h: a file name parsed into an FCB's drive, name and extension, as DOS parses
// it (also for the two FCBs of a new PSP).

#include "files/disks.h"
#include "helpers.h"
#include "machine/kernel/files/filecalls.h"

#include <cstring>

namespace dos::machine {

namespace {

bool separator(uint8_t c) {
    // strchr also matches the terminating NUL, so a zero byte has to be ruled out separately.
    return std::strchr(":.;,=+ \t", c) != nullptr && c != 0;
}

bool terminator(uint8_t c) {
    return c <= ' ' || std::strchr(".\"/\\[]:|<>+=;,", c) != nullptr;
}

// One field of width bytes (name or extension) into dst; returns whether it held a wildcard.
bool field(Memory &m, uint32_t &at, uint8_t *dst, int width, bool &given) {
    bool wild = false;
    int i = 0;
    given = false;
    while (m.span(at, 1) && !terminator(m.rd8(at))) {
        uint8_t c = (uint8_t)host::fold((char)m.rd8(at++));
        given = true;
        if (c == '*') {
            for (; i < width; i++)
                dst[i] = '?';
            wild = true;
            continue;
        }
        if (i < width) {
            dst[i++] = c;
            wild |= c == '?';
        }
    }
    // With no character read, dst stays as it was, and the caller chooses between keeping and
    // blanking it.
    if (given)
        for (; i < width; i++)
            dst[i] = ' ';
    return wild;
}

} // namespace

uint8_t parsefcb(Memory &m, uint32_t addr, uint32_t fcb, uint8_t how, uint32_t &used) {
    uint32_t at = addr;
    if (!m.span(fcb, 12)) {
        used = 0;
        return 0xFF;
    }
    while (m.span(at, 1) && (m.rd8(at) == ' ' || m.rd8(at) == '\t'))
        at++;
    // Bit 0 of how skips one separator at most; a second one ends the name at once.
    if ((how & 1) && m.span(at, 1) && separator(m.rd8(at)))
        at++;
    while (m.span(at, 1) && (m.rd8(at) == ' ' || m.rd8(at) == '\t'))
        at++;
    uint8_t al = 0;
    char letter = m.span(at, 2) && m.rd8(at + 1) == ':' ? host::fold((char)m.rd8(at)) : 0;
    if (letter >= 'A' && letter <= 'Z') {
        int d = letter - 'A';
        m.wr8(fcb, (uint8_t)(d + 1));
        // An absent drive is still stored and parsing goes on, so the name and used are valid even
        // with FFh.
        if (!host::disks().disk[d].present)
            al = 0xFF;
        at += 2;
    } else if (!(how & 2)) {
        m.wr8(fcb, 0);
    }
    // Starting from the FCB's present fields lets bits 2 and 3 of how keep a name or extension the
    // text omits.
    uint8_t name[8], ext[3];
    std::memcpy(name, m.base + fcb + 1, 8);
    std::memcpy(ext, m.base + fcb + 9, 3);
    bool given;
    bool wild = field(m, at, name, 8, given);
    if (!given && !(how & 4))
        std::memset(name, ' ', 8);
    bool extgiven = false;
    if (m.span(at, 1) && m.rd8(at) == '.') {
        at++;
        wild |= field(m, at, ext, 3, extgiven);
    }
    if (!extgiven && !(how & 8))
        std::memset(ext, ' ', 3);
    std::memcpy(m.base + fcb + 1, name, 8);
    std::memcpy(m.base + fcb + 9, ext, 3);
    used = at - addr;
    return al == 0xFF ? al : (wild ? 1 : 0);
}

} // namespace dos::machine
