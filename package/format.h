/* What the package's programs share: the checksum, the byte order and the names of their two
 * file formats, and case without a locale.
 *
 * The unpacker's payload, appended to its own file by pack:
 *   entry, once per file:  u8 name length, the name, u8 flags, u32 size, u32 checksum, data
 *   trailer, last 16 bytes: "ZEDEZUR" 0x1A, u32 number of entries, u32 bytes of entries
 * The trailer sits at the very end, so the unpacker finds its payload without knowing its own
 * size.
 *
 * A compiled TAVRINK file (.bi4): a 32-byte header, then the body vizav compiled.
 *   offset size
 *    0     8   "BI4 1.0" and 0x1A: format and version; DOS's TYPE stops at the Ctrl-Z
 *    8     3   release day, month and two-digit year, zero until zovo_d stamps them
 *   11     1   zero
 *   12     4   body length
 *   16     4   body checksum
 *   20    12   the source's name in capitals, zero-padded ("PUT-KELM.LSP")
 *
 * Numbers are 32-bit little-endian, as the DOS tools wrote them.
 */
#ifndef PACKAGE_FORMAT_H
#define PACKAGE_FORMAT_H

#if defined(__BCC__) && !defined(const)
#define const
#endif

#define ARC_MAGIC "ZEDEZUR\032"
#define ARC_TRAILER 16
#define ARC_EXECUTABLE 1 /* entry flag: unpacks as a program */

#define BI4_MAGIC "BI4 1.0\032"
#define BI4_HEADER 32
#define BI4_DATE 8
#define BI4_NAME 20
#define BI4_NAME_SIZE 12

/* FNV-1a: cheap, and enough to tell a damaged file from a whole one. Start from SUM_START
 * and feed the data in pieces of any size. */
#define SUM_START 2166136261UL
unsigned long fmt_sum(unsigned long sum, const char *data, unsigned n);

void fmt_put32(char *at, unsigned long v);
unsigned long fmt_get32(const char *at);

/* A name that DOS could hold: 1 to 8 characters, optionally a dot and 1 to 3 more, no path. */
int fmt_valid_name(const char *name);

int fmt_upper(int c);
int fmt_lower(int c);

#endif
