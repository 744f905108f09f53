// DOS text-mode input over a host byte source (internal to the platform and its tests).
#pragma once

#include <cstddef>
#include <functional>
#include <sys/types.h>
#include <utility>

namespace dos::host {

class TextIn {
  public:
    // In read's shape: fills at most n bytes of buf and gives their count, 0 at the end of
    // the input, or -1 with errno set.
    using Read = std::function<ssize_t(char *buf, size_t n)>;

    explicit TextIn(Read r) : read(std::move(r)) {}

    // The next character: CR bytes dropped wherever they stand; Ctrl-Z, the end of the input
    // or a read error sets ended, and from then on (with no further read) it gives 0xFF.
    char get(bool &ended);

  private:
    int rawbyte();

    Read read;
    ssize_t have = 0, next = 0;
    char buf[256]; // last, so that a read past it leaves the object, where ASan sees it
};

} // namespace dos::host
