/* pack: makes the self-extracting zedezur.exe at build time, from the bare unpacker and the
 * package's files (format.h).
 *
 *   pack OUTPUT UNPACKER NAME=FILE...
 *
 * Each FILE goes into the package as NAME; it unpacks as a program when FILE is executable.
 * The result is written under a temporary name, so that a failed run leaves no half-made
 * package that a later build would take as up to date.
 */
#define _POSIX_C_SOURCE 200809L

#include "format.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

static char data[65536];

static int fail(const char *what, const char *why) {
    fprintf(stderr, "pack: %s: %s\n", what, why);
    return 1;
}

/* Appends the file at path to out, summing it into *sum; its size, or -1. */
static long append(FILE *out, const char *path, unsigned long *sum) {
    FILE *in = fopen(path, "rb");
    long size = 0;
    size_t n;
    if (in == NULL)
        return -1;
    *sum = SUM_START;
    while ((n = fread(data, 1, sizeof data, in)) > 0) {
        if (fwrite(data, 1, n, out) != n)
            size = -1;
        *sum = fmt_sum(*sum, data, (unsigned)n);
        if (size >= 0)
            size += (long)n;
    }
    if (ferror(in))
        size = -1;
    fclose(in);
    return size;
}

int main(int argc, char **argv) {
    char tmp[4096], name[13], head[9], tail[ARC_TRAILER];
    unsigned long sum, total = 0;
    struct stat st;
    const char *eq;
    long size, at;
    FILE *out;
    int i;
    if (argc < 4) {
        fprintf(stderr, "usage: pack OUTPUT UNPACKER NAME=FILE...\n");
        return 1;
    }
    if (strlen(argv[1]) + 5 > sizeof tmp)
        return fail(argv[1], "name too long");
    sprintf(tmp, "%s.tmp", argv[1]);
    if ((out = fopen(tmp, "wb")) == NULL)
        return fail(tmp, "cannot be written");
    if (append(out, argv[2], &sum) < 0)
        return fail(argv[2], "cannot be read");
    for (i = 3; i < argc; i++) {
        eq = strchr(argv[i], '=');
        if (eq == NULL || eq - argv[i] > 12)
            return fail(argv[i], "not NAME=FILE with a DOS name");
        memcpy(name, argv[i], (size_t)(eq - argv[i]));
        name[eq - argv[i]] = '\0';
        if (!fmt_valid_name(name))
            return fail(argv[i], "not NAME=FILE with a DOS name");
        /* The entry's head goes first with room for its size and sum, filled in after. */
        at = ftell(out);
        fputc((int)strlen(name), out);
        fputs(name, out);
        head[0] = stat(eq + 1, &st) == 0 && (st.st_mode & S_IXUSR) ? ARC_EXECUTABLE : 0;
        fwrite(head, 1, 9, out);
        if ((size = append(out, eq + 1, &sum)) < 0)
            return fail(eq + 1, "cannot be read");
        fmt_put32(head + 1, (unsigned long)size);
        fmt_put32(head + 5, sum);
        if (fseek(out, at + 1 + (long)strlen(name), SEEK_SET) != 0 ||
            fwrite(head, 1, 9, out) != 9 || fseek(out, 0, SEEK_END) != 0)
            return fail(tmp, "cannot be written");
        total += 1 + strlen(name) + 9 + (unsigned long)size;
    }
    memcpy(tail, ARC_MAGIC, 8);
    fmt_put32(tail + 8, (unsigned long)(argc - 3));
    fmt_put32(tail + 12, total);
    if (fwrite(tail, 1, sizeof tail, out) != sizeof tail || fclose(out) != 0 ||
        chmod(tmp, 0755) != 0)
        return fail(tmp, "cannot be written");
    if (rename(tmp, argv[1]) != 0)
        return fail(argv[1], "cannot be replaced");
    return 0;
}
