// CP866 to the terminal's character set, one byte at a time through iconv, once at start.

#include "screen/charset.h"

#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace dos::host {

std::string localecodeset() {
    locale_t loc = ::newlocale(LC_CTYPE_MASK, "", (locale_t)0);
    if (!loc)
        return "ANSI_X3.4-1968";
    std::string codeset = ::nl_langinfo_l(CODESET, loc);
    ::freelocale(loc);
    return codeset;
}

static bool control(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// What the display shows for the bytes that are control characters in CP866's own table:
// a blank for 0, the PC's graphic characters for the rest.
static const char *const pictures[33] = {
    " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
    "\u2302", // 7Fh
};

// in (of inleft bytes) converted by cd into out; false when it cannot be shown.
static bool convert(iconv_t cd, const char *in, size_t inleft, char *out, size_t size) {
    char *inp = const_cast<char *>(in);
    size_t outleft = size - 1;
    char *o = out;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(cd, &inp, &inleft, &o, &outleft) != 0 || o == out || control((unsigned char)out[0]))
        return false;
    *o = '\0';
    return true;
}

Charset::Charset(const std::string &codeset) {
    iconv_t cd = ::iconv_open(codeset.c_str(), "IBM866");
    iconv_t pictured = ::iconv_open(codeset.c_str(), "UTF-8");
    for (int b = 0; b < 256; b++) {
        char *out = table[b];
        bool shown;
        if (control((unsigned char)b)) {
            const char *p = pictures[b == 0x7F ? 32 : b];
            shown = pictured != (iconv_t)-1 &&
                    convert(pictured, p, std::strlen(p), out, sizeof table[b]);
            if (b == 0)
                shown = (std::strcpy(out, " "), true);
        } else if (cd == (iconv_t)-1) {
            shown = b < 0x80; // no converter: ASCII is all that can be trusted
            out[0] = (char)b;
            out[1] = '\0';
        } else {
            char in = (char)b;
            shown = convert(cd, &in, 1, out, sizeof table[b]);
        }
        if (!shown)
            std::strcpy(out, "?");
    }
    if (cd != (iconv_t)-1)
        ::iconv_close(cd);
    if (pictured != (iconv_t)-1)
        ::iconv_close(pictured);
}

int Charset::byteof(const char *text, size_t n) const {
    bool begun = false;
    for (int b = 0x80; b < 0x100; b++) {
        if (!std::strcmp(table[b], "?") || std::strncmp(table[b], text, n) != 0)
            continue;
        if (table[b][n] == '\0')
            return b;
        begun = true;
    }
    return begun ? -1 : -2;
}

} // namespace dos::host
