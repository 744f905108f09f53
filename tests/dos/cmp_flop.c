/* Files on a floppy image on A:. Without an argument, reads: a file of the root and one of a
 * subdirectory shown, a larger one copied to C:\BIG.BIN in pieces. With one, the writes that
 * a read-only disk refuses, each on a name of A:, then A:\A.TXT read again. */

#include "cmp.h"

static char buf[512];

/* The file's contents on one line, CR and LF shown as \r and \n. */
static void show(char *name)
{
    int n = slurp(name, buf, sizeof buf), i;
    if (n < 0) {
        printf("read %s: error %d\n", name, -n);
        return;
    }
    printf("read %s: %d [", name, n);
    for (i = 0; i < n; i++)
        if (buf[i] == '\r')
            printf("\\r");
        else if (buf[i] == '\n')
            printf("\\n");
        else
            putchar(buf[i]);
    printf("]\n");
}

/* Copies from to to through buf; returns the bytes copied or the first error. */
static int copy(char *from, char *to)
{
    int in = dos(0x3D00, 0, 0, (unsigned)from), out, got, total = 0;
    if (in < 0)
        return in;
    out = dos(0x3C00, 0, 0, (unsigned)to);
    if (out < 0)
        return out;
    while ((got = dos(0x3F00, in, sizeof buf, (unsigned)buf)) > 0) {
        if (dos(0x4000, out, got, (unsigned)buf) != got)
            return -1;
        total += got;
    }
    dos(0x3E00, in, 0, 0);
    dos(0x3E00, out, 0, 0);
    return got < 0 ? got : total;
}

/* INT 21h/56h: DS:DX the old name, ES:DI the new one. */
static int ren(char *from, char *to)
{
    union REGS r;
    struct SREGS s;
    r.x.ax = 0x5600;
    r.x.dx = (unsigned)from;
    r.x.di = (unsigned)to;
    s.ds = s.es = __get_ds();
    int86x(0x21, &r, &r, &s);
    return r.x.cflag ? -(int)r.x.ax : 0;
}

static void writes(void)
{
    says("create A:\\NEW.TXT", dos(0x3C00, 0, 0, (unsigned)"A:\\NEW.TXT"));
    says("open A:\\A.TXT for writing", dos(0x3D01, 0, 0, (unsigned)"A:\\A.TXT"));
    says("delete A:\\A.TXT", dos(0x4100, 0, 0, (unsigned)"A:\\A.TXT"));
    says("rename A:\\A.TXT A:\\B.TXT", ren("A:\\A.TXT", "A:\\B.TXT"));
    says("make A:\\NEWDIR", dos(0x3900, 0, 0, (unsigned)"A:\\NEWDIR"));
    says("remove A:\\EMPTY", dos(0x3A00, 0, 0, (unsigned)"A:\\EMPTY"));
    says("set attributes of A:\\A.TXT", dos(0x4301, 0, 1, (unsigned)"A:\\A.TXT"));
    show("A:\\A.TXT");
}

int main(int argc, char **argv)
{
    int rc;
    (void)argv;
    if (argc > 1) {
        writes();
        return 0;
    }
    show("A:\\A.TXT");
    show("A:\\SUB\\NOTE.TXT");
    rc = copy("A:\\SUB\\BIG.BIN", "C:\\BIG.BIN");
    if (rc < 0)
        printf("copy A:\\SUB\\BIG.BIN: error %d\n", -rc);
    else
        printf("copy A:\\SUB\\BIG.BIN: %d\n", rc);
    return 0;
}
