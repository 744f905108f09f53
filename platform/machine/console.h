// The console as the machine's services reach it, through one table (internal to machine/
// and its tests).
//
// Output, standard input and the keys go through console(), which holds the devices' own
// functions (DOS's console device in kernel/console/condev.cpp, the BIOS's keys in bios/keys.cpp)
// until a test puts its own in, for a scope, with ConsoleOverride: the services can then be
// given typed input and have their output read as they stand. The wrappers carry the
// devices' names and arguments, so conwrite(m, p, n) is the console device's.
#pragma once

#include "machine/services.h"
#include "screen/lineedit.h"

namespace dos::machine {

struct Console {
    void (*conwrite)(Machine &m, const uint8_t *bytes, size_t n);
    size_t (*stdinread)(Machine &m, uint8_t *buf, size_t n);
    int (*waitkey)();
    int (*peekkey)();
    int (*waitchar)();
    int (*peekchar)();
    bool (*lookended)(Machine &m);
    void (*notecall)(Machine &m, uint8_t n);
    void (*flushkeys)();
    host::Lineend (*editline)(Machine &m, char *buf, int max, int &n);
};

// The devices' own functions.
const Console &devices();

// The table in use.
Console &console();

// Puts functions of a test's own into the table until it ends; what it leaves alone stays the
// devices'. Overrides nest.
class ConsoleOverride {
  public:
    ConsoleOverride() : saved(console()) {}
    ~ConsoleOverride() {
        console() = saved;
    }
    ConsoleOverride(const ConsoleOverride &) = delete;
    ConsoleOverride &operator=(const ConsoleOverride &) = delete;

    Console &calls = console();

  private:
    Console saved;
};

inline void conwrite(Machine &m, const uint8_t *bytes, size_t n) {
    console().conwrite(m, bytes, n);
}
inline size_t stdinread(Machine &m, uint8_t *buf, size_t n) {
    return console().stdinread(m, buf, n);
}
inline int waitkey() {
    return console().waitkey();
}
inline int peekkey() {
    return console().peekkey();
}
inline int waitchar() {
    return console().waitchar();
}
inline int peekchar() {
    return console().peekchar();
}
inline bool lookended(Machine &m) {
    return console().lookended(m);
}
inline void notecall(Machine &m, uint8_t n) {
    console().notecall(m, n);
}
inline void flushkeys() {
    console().flushkeys();
}
inline host::Lineend editline(Machine &m, char *buf, int max, int &n) {
    return console().editline(m, buf, max, n);
}

} // namespace dos::machine
