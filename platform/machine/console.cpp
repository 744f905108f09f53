// The console table, filled with the devices' own functions.

#include "machine/console.h"
#include "machine/bios/bios.h"
#include "machine/kernel/console/console.h"

namespace dos::machine {

namespace {

// Each function under its own name: a table filled by position would take two of one
// signature in the wrong order without a word from the compiler.
constexpr Console filled() {
    Console t{};
    t.conwrite = dev::conwrite;
    t.stdinread = dev::stdinread;
    t.waitkey = dev::waitkey;
    t.peekkey = dev::peekkey;
    t.waitchar = dev::waitchar;
    t.peekchar = dev::peekchar;
    t.lookended = dev::lookended;
    t.notecall = dev::notecall;
    t.flushkeys = dev::flushkeys;
    t.editline = dev::editline;
    return t;
}

constexpr Console own = filled();
Console table = own;

} // namespace

const Console &devices() {
    return own;
}

Console &console() {
    return table;
}

} // namespace dos::machine
