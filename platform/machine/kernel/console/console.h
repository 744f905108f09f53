// DOS's console devices (internal to machine/): output at the console's cursor, the keys as
// DOS's reads take them, lines edited by the platform's line editor (condev.cpp).
#pragma once

#include "machine/services.h"
#include "screen/lineedit.h"

namespace dos::machine {

// The machine reaches these through the console table (machine/console.h).
namespace dev {

// Writes to the console at its cursor, DOS's teletype rules (CR, LF, BS, BEL, TAB).
void conwrite(Machine &m, const uint8_t *bytes, size_t n);
// Reads from standard input for handle 0: a line with echo from a console, bytes otherwise.
// Returns the count, 0 at end of input.
size_t stdinread(Machine &m, uint8_t *buf, size_t n);

// The BIOS's keys (bios/bios.h) as DOS's character reads give them: a key without a character is 0,
// then its scan code at the next read.
int waitchar();
int peekchar();
// 0Ch: the keys that wait are dropped.
void flushkeys();
// A line read with the platform's line editor (screen/lineedit.h), echoed at the cursor.
host::Lineend editline(Machine &m, char *buf, int max, int &n);

} // namespace dev

} // namespace dos::machine
