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

Charset::Charset(const std::string &codeset) {
    iconv_t cd = ::iconv_open(codeset.c_str(), "IBM866");
    for (int b = 0; b < 256; b++) {
        char *out = table[b];
        std::strcpy(out, "?");
        if (control((unsigned char)b))
            continue;
        if (cd == (iconv_t)-1) {
            if (b < 0x80)
                out[0] = (char)b; // no converter: ASCII is all that can be trusted
            continue;
        }
        char in = (char)b;
        char *inp = &in;
        size_t inleft = 1, outleft = sizeof table[b] - 1;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (::iconv(cd, &inp, &inleft, &out, &outleft) == 0 && !control((unsigned char)table[b][0]))
            *out = '\0';
        else
            std::strcpy(table[b], "?");
    }
    if (cd != (iconv_t)-1)
        ::iconv_close(cd);
}

} // namespace dos::host
