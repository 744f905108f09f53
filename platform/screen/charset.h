// The screen's CP866 bytes in the terminal's character set (internal to the platform).
#pragma once

#include <cstddef>
#include <string>

namespace dos::host {

// The character set of the locale's LC_CTYPE ("UTF-8", "KOI8-R"); ASCII's name when the
// locale is unknown. The program's own locale stays "C".
std::string localecodeset();

// What each CP866 byte shows as in one character set. The bytes below 20h and 7Fh, control
// characters in the code page's table, show as the PC's display shows them (a blank for 0,
// then the graphic characters), never as controls that would steer the terminal. A byte
// that the set cannot show shows as "?".
class Charset {
  public:
    explicit Charset(const std::string &codeset);
    const char *glyph(unsigned char byte) const {
        return table[byte];
    }
    // The byte from 80h up that shows as the n bytes of text; -1 when text is the start of
    // such a byte's glyph only, -2 when of none.
    int byteof(const char *text, size_t n) const;

  private:
    char table[256][8];
};

} // namespace dos::host
