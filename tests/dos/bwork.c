/* Work of the package's kind for bench/dosbench, its result printed to be checked:
 *   crc   CRC-32 of 4 MiB (a 4 KiB pseudo-random block 1024 times), table-driven;
 *   lzss  LZSS decoding (4 KiB window, 12-bit offsets, 4-bit lengths) of a packed block
 *         built here, 100 times; the CRC-32 of the last output. */

#include <stdio.h>
#include <string.h>

static unsigned long table[256];
static unsigned char data[4096];
static unsigned char packed[4096];
static unsigned char window[4096];
static unsigned char out[8192];

static void maketable(void) {
    unsigned long c;
    int n, k;
    for (n = 0; n < 256; n++) {
        c = (unsigned long)n;
        for (k = 0; k < 8; k++)
            c = c & 1 ? 0xEDB88320L ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
}

static unsigned long crc(unsigned long c, unsigned char *p, unsigned n) {
    while (n--)
        c = table[(unsigned char)(c ^ *p++)] ^ (c >> 8);
    return c;
}

static void fill(void) {
    unsigned long s = 12345;
    unsigned i;
    for (i = 0; i < sizeof data; i++) {
        s = s * 1103515245L + 12345;
        data[i] = (unsigned char)(s >> 16);
    }
}

/* A packed stream of flag bytes, each over 8 items: a literal (bit 1) or a back reference of
 * two bytes (offset low 8 bits; offset high 4 bits, length - 3). Mixed so both paths run. */
static unsigned pack(void) {
    unsigned n = 0, i = 0, item;
    unsigned char *flags;
    while (n + 17 < sizeof packed) {
        flags = &packed[n++];
        *flags = 0;
        for (item = 0; item < 8; item++, i++) {
            if (i % 3 == 0) {
                *flags |= (unsigned char)(1 << item);
                packed[n++] = data[i % sizeof data];
            } else {
                unsigned off = (i * 7) & 0xFFF, len = i % 16;
                packed[n++] = (unsigned char)off;
                packed[n++] = (unsigned char)((off >> 4 & 0xF0) | len);
            }
        }
    }
    return n;
}

static unsigned unpack(unsigned n) {
    unsigned in = 0, o = 0, w = 4078, item, k, off, len;
    unsigned char flags, ch;
    memset(window, ' ', sizeof window);
    while (in < n) {
        flags = packed[in++];
        for (item = 0; item < 8 && in < n; item++, flags >>= 1) {
            if (flags & 1) {
                ch = packed[in++];
                out[o++ & 8191] = ch;
                window[w++ & 4095] = ch;
            } else {
                off = packed[in] | (packed[in + 1] & 0xF0) << 4;
                len = (packed[in + 1] & 0x0F) + 3;
                in += 2;
                for (k = 0; k < len; k++) {
                    ch = window[(off + k) & 4095];
                    out[o++ & 8191] = ch;
                    window[w++ & 4095] = ch;
                }
            }
        }
    }
    return o;
}

int main(int argc, char **argv) {
    unsigned long c = 0xFFFFFFFFL;
    unsigned i, n, o = 0;
    maketable();
    fill();
    if (argc > 1 && strcmp(argv[1], "lzss") == 0) {
        n = pack();
        for (i = 0; i < 100; i++)
            o = unpack(n);
        c = crc(c, out, o < sizeof out ? o : sizeof out);
        printf("lzss %u bytes, crc %08lx\n", o, c ^ 0xFFFFFFFFL);
        return 0;
    }
    for (i = 0; i < 1024; i++)
        c = crc(c, data, sizeof data);
    printf("crc %08lx\n", c ^ 0xFFFFFFFFL);
    return 0;
}
