/*
 * Stateless helpers that work on the caller's buffers, in plain C and with explicit widths, so
 * that the results do not depend on the machine's byte order or the size of its long.
 */
#include "format.h"

#include <string.h>

unsigned long fmt_sum(unsigned long sum, const char *data, unsigned n) {
    unsigned i;
    /* Where long has 64 bits, the mask drops what a 32-bit product would lose. */
    for (i = 0; i < n; i++)
        sum = ((sum ^ (unsigned char)data[i]) * 16777619UL) & 0xFFFFFFFFUL;
    return sum;
}

void fmt_put32(char *at, unsigned long v) {
    int i;
    for (i = 0; i < 4; i++)
        at[i] = (char)((v >> (8 * i)) & 0xFF);
}

unsigned long fmt_get32(const char *at) {
    unsigned long v = 0;
    int i;
    for (i = 3; i >= 0; i--)
        v = (v << 8) | (unsigned char)at[i];
    return v;
}

static int name_char(int c) {
    /* strchr also finds the terminating NUL, hence the test before it. */
    return (c >= '0' && c <= '9') || (fmt_upper(c) >= 'A' && fmt_upper(c) <= 'Z') ||
           (c != '\0' && strchr("_-$~!#%&@", c) != NULL);
}

int fmt_valid_name(const char *name) {
    const char *dot = strchr(name, '.');
    unsigned base = dot ? (unsigned)(dot - name) : strlen(name);
    unsigned ext = dot ? strlen(dot + 1) : 0;
    unsigned i;
    if (base < 1 || base > 8 || ext > 3 || (dot && ext == 0))
        return 0;
    /* Skips only the first dot, at index base; a second one fails name_char. */
    for (i = 0; name[i]; i++)
        if (i != base && !name_char((unsigned char)name[i]))
            return 0;
    return 1;
}

int fmt_upper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

int fmt_lower(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}
