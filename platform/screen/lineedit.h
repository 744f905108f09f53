// The one line editor (internal to the platform): the installer's line input and the DOS
// machine's line reads (INT 21h/0Ah, the console's cooked reads) edit lines with it.
#pragma once

#include <functional>

namespace dos::host {

// Where a line editor gets its keys (the next one, waited for: a key as keyqueue.h has it,
// endofinput, or keybroken when a Ctrl-C broke the wait off) and shows what it does.
constexpr int keybroken = -3;
struct Lineio {
    std::function<int()> key;
    std::function<void(const char *text, int n)> echo;
};

// How a line ended: Enter (CR or LF; not echoed, the caller shows it as it will), Ctrl-D at
// its start from a terminal (DOS's Ctrl-Z), the end of the input, a broken wait.
enum class Lineend { enter, ctrld, ended, broken };

// Reads a line of at most max characters into buf, its length into n: each key echoed as
// it is taken; Backspace (BS or DEL) takes one back, Esc starts the line again (echoing `\`
// and a new line), a key past max rings the bell; keys without a character (arrows,
// function keys) and other control keys put nothing.
Lineend lineedit(const Lineio &io, char *buf, int max, int &n);

} // namespace dos::host
