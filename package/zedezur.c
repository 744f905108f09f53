/* ZEDEZUR: the self-extracting package of TAVRINK 1 version 1.0.
 *
 *   zedezur [-ghr] [-y]
 *
 * The package's files ride at the end of this program's own file (format.h). They unpack
 * into the current directory, or with -ghr into the package's directory tree TAVRINK1, which
 * is made when it is missing. Names are matched without regard to case, as on DOS, so an
 * existing "tavrink1" or "VIZAV.EXE" is the one used. An existing file is replaced only with
 * -y; without it the file is kept and said so, since there is nobody to ask: the unpacker
 * runs under the installer, without a keyboard of its own.
 *
 * The payload is read from the file by handle, a piece at a time, and all of it is checked
 * before the first file is written: a damaged package writes nothing.
 */
#include "format.h"
#include "os.h"

#include <stdio.h>
#include <string.h>

#define TREE "TAVRINK1"
#define PATH_SIZE 260

static const char usage[] =
    "usage: zedezur [-ghr] [-y]  (-ghr: into TAVRINK1, -y: overwrite files)\n";

static char buf[2048];

/* One file of the payload: its name, whether it is a program, and where its data lies. */
struct entry {
    char name[13];
    int exec;
    long at;
    unsigned long size;
    unsigned long sum;
};

static int fail(const char *what, const char *why) {
    fflush(stdout);
    fprintf(stderr, "zedezur: %s: %s\n", what, why);
    return 1;
}

/* Exactly n bytes at offset at of fd; 0, or -1. */
static int read_at(int fd, long at, char *to, unsigned n) {
    return os_seek(fd, at, 0) == at && os_read(fd, to, n) == (int)n ? 0 : -1;
}

/* The entry at *at, whose bytes end at end; *at moves past its data. "" or what is wrong. */
static const char *next_entry(int fd, long *at, long end, struct entry *e) {
    char head[9];
    unsigned namelen;
    if (read_at(fd, *at, head, 1) < 0)
        return "package data cannot be read";
    namelen = (unsigned char)head[0];
    if (end - *at < (long)(1 + namelen + 9))
        return "package data damaged: an entry is cut short";
    if (namelen > 12 || read_at(fd, *at + 1, e->name, namelen) < 0)
        return "package data damaged: a bad entry";
    e->name[namelen] = '\0';
    if (read_at(fd, *at + 1 + namelen, head, 9) < 0)
        return "package data cannot be read";
    e->exec = (head[0] & ARC_EXECUTABLE) != 0;
    e->size = fmt_get32(head + 1);
    e->sum = fmt_get32(head + 5);
    e->at = *at + 1 + namelen + 9;
    if (!fmt_valid_name(e->name) || e->size > (unsigned long)(end - e->at))
        return "package data damaged: a bad entry";
    *at = e->at + (long)e->size;
    return "";
}

/* Copies the data of e to out, or only checks it when out is -1; "" or what is wrong. */
static const char *copy(int fd, const struct entry *e, int out) {
    unsigned long left = e->size, sum = SUM_START;
    unsigned n;
    if (os_seek(fd, e->at, 0) != e->at)
        return "package data cannot be read";
    while (left > 0) {
        n = left < sizeof buf ? (unsigned)left : sizeof buf;
        if (os_read(fd, buf, n) != (int)n)
            return "cannot be read";
        if (out >= 0 && os_write(out, buf, n) < 0)
            return os_why();
        sum = fmt_sum(sum, buf, n);
        left -= n;
    }
    return sum == e->sum ? "" : "fails its checksum";
}

/* The payload's first entry and its end, checked whole; "" or what is wrong. */
static const char *open_payload(int fd, long *first, long *end) {
    static char why[64];
    char tail[ARC_TRAILER];
    struct entry e;
    unsigned long count, size, found = 0;
    const char *bad;
    long at;
    *end = os_seek(fd, 0L, 2) - ARC_TRAILER;
    if (*end < 0 || read_at(fd, *end, tail, ARC_TRAILER) < 0 || memcmp(tail, ARC_MAGIC, 8) != 0)
        return "no package data";
    count = fmt_get32(tail + 8);
    size = fmt_get32(tail + 12);
    if (size > (unsigned long)*end)
        return "package data cut short";
    *first = at = *end - (long)size;
    while (at < *end) {
        if (*(bad = next_entry(fd, &at, *end, &e)) != '\0')
            return bad;
        if (*(bad = copy(fd, &e, -1)) != '\0') {
            sprintf(why, "package data damaged: %s %s", e.name, bad);
            return why;
        }
        found++;
    }
    return found == count ? "" : "package data damaged: files missing";
}

/* dir, sep and name as one path; dir "." is left out. */
static void join(char *path, const char *dir, const char *name, int sep) {
    unsigned n = 0;
    if (strcmp(dir, ".") != 0) {
        strcpy(path, dir);
        n = strlen(path);
        path[n++] = (char)sep;
    }
    strcpy(path + n, name);
}

/* How a file is named on the screen: as DOS names it, relative to the current directory. */
static const char *shown(const char *dir, const char *name) {
    static char text[PATH_SIZE];
    join(text, dir, name, '\\');
    return text;
}

/* The directory to unpack into with -ghr: the existing TAVRINK1 in any spelling, or a new
 * one; 0, or -1 after the error line. */
static int open_tree(char *dir) {
    if (os_find(".", TREE, dir) < 0) {
        strcpy(dir, TREE);
        if (os_mkdir(dir) == 0)
            return 0;
        fail(dir, os_why());
        return -1;
    }
    if (os_kind(dir) == OS_DIR)
        return 0;
    fail(dir, "exists and is not a directory");
    return -1;
}

/* Writes e as name in dir: the old file goes first, so that a link there is replaced rather
 * than written through. "" or what is wrong. */
static const char *unpack(int fd, const struct entry *e, const char *dir, const char *name,
                          int old) {
    char path[PATH_SIZE];
    const char *why;
    int out;
    join(path, dir, name, os_sep);
    if (old && os_kind(path) == OS_DIR)
        return "is a directory";
    if (old && os_remove(path) < 0)
        return os_why();
    if ((out = os_open(path, OS_CREATE, e->exec)) < 0)
        return os_why();
    why = copy(fd, e, out);
    if (os_close(out) < 0 && *why == '\0')
        why = os_why();
    return why;
}

int main(int argc, char **argv) {
    char self[PATH_SIZE], dir[13], name[13];
    const char *why;
    struct entry e;
    int tree = 0, overwrite = 0, written = 0, kept = 0, fd, i, old;
    long at, end;
    for (i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-ghr") == 0)
            tree = 1;
        else if (strcmp(argv[i], "-y") == 0)
            overwrite = 1;
        else {
            fprintf(stderr, "zedezur: unknown option %s\n%s", argv[i], usage);
            return 1;
        }
    }
    if (os_self(self, sizeof self) < 0)
        return fail("zedezur", "cannot find its own file");
    if ((fd = os_open(self, OS_READ, 0)) < 0)
        return fail(self, os_why());
    if (*(why = open_payload(fd, &at, &end)) != '\0')
        return fail(self, why);

    printf("Unpacking TAVRINK 1 version 1.0 ...\n");
    strcpy(dir, ".");
    if (tree && open_tree(dir) < 0)
        return 1;
    while (at < end) {
        next_entry(fd, &at, end, &e);
        old = os_find(dir, e.name, name) == 0;
        if (old && !overwrite) {
            printf("  %-22s kept, it is already there\n", shown(dir, name));
            kept++;
            continue;
        }
        if (!old)
            strcpy(name, e.name);
        if (*(why = unpack(fd, &e, dir, name, old)) != '\0')
            return fail(shown(dir, name), why);
        printf("  %s\n", shown(dir, name));
        written++;
    }
    os_close(fd);
    printf("%d files unpacked", written);
    if (kept > 0)
        printf(", %d kept (-y replaces them)", kept);
    printf(".\n");
    return 0;
}
