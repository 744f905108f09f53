// The installer's standard input as keys (internal to the platform): what the DOS machine's
// keyboard services read. On a terminal the keys come without echo and one at a time while
// a DOS program runs; from a pipe or file they are its bytes.
#pragma once

namespace dos::host {

enum { nokey = -2, endofinput = -1 };

// The next key's byte (0-255) without echo. wait: block until one comes; otherwise nokey
// when none is waiting. endofinput at the end of the input (or a read error), for good.
int readkey(bool wait);

// Key-by-key input without echo, from the start of a DOS program to its end; the terminal's
// own mode comes back at the end of the scope and on every way the process ends.
class Keys {
  public:
    Keys();
    ~Keys();
    Keys(const Keys &) = delete;
    Keys &operator=(const Keys &) = delete;
};

} // namespace dos::host
