/* Files through the handle calls: create and write, read back, append after a seek to the
 * end, rename, delete, attributes, the date and time of a file the test dated, and the
 * errors for names that are not there. With an argument: the read-only file RO.TXT
 * instead, its attribute and the opens and the delete that its attribute allows or not. */

#include "cmp.h"

static char buf[200];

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

int main(int argc, char **argv)
{
    int h, rc;
    if (argc > 1) {
        rc = dos(0x4300, 0, 0, (unsigned)"RO.TXT");
        printf("attributes of RO.TXT: %d, %02x\n", rc < 0 ? rc : 0, cx & 0xff);
        says("open RO.TXT for writing", dos(0x3D01, 0, 0, (unsigned)"RO.TXT"));
        says("open RO.TXT for reading", dos(0x3D00, 0, 0, (unsigned)"RO.TXT"));
        says("delete RO.TXT", dos(0x4100, 0, 0, (unsigned)"RO.TXT"));
        show("RO.TXT");
        return 0;
    }
    says("create NEW.TXT", spill("NEW.TXT", "made by a DOS program\r\n"));
    show("NEW.TXT");
    show("DATA.TXT");

    h = says("open DATA.TXT for writing", dos(0x3D01, 0, 0, (unsigned)"DATA.TXT"));
    rc = dos(0x4202, h, 0, 0);
    printf("seek to end: %d, high %u\n", rc, dx);
    says("append", dos(0x4000, h, 6, (unsigned)"more\r\n"));
    rc = dos(0x4201, h, 0, 0);
    printf("position: %d\n", rc);
    dos(0x3E00, h, 0, 0);
    show("DATA.TXT");

    rc = dos(0x5700, h = dos(0x3D00, 0, 0, (unsigned)"DATED.TXT"), 0, 0);
    printf("date of DATED.TXT: %d, %04x %04x\n", rc < 0 ? rc : 0, dx, cx);
    dos(0x3E00, h, 0, 0);

    says("rename OLD.TXT REN.TXT", ren("OLD.TXT", "REN.TXT"));
    says("rename NOPE.TXT X.TXT", ren("NOPE.TXT", "X.TXT"));
    says("rename REN.TXT DATA.TXT", ren("REN.TXT", "DATA.TXT"));
    show("REN.TXT");
    says("delete GONE.TXT", dos(0x4100, 0, 0, (unsigned)"GONE.TXT"));
    says("delete GONE.TXT again", dos(0x4100, 0, 0, (unsigned)"GONE.TXT"));
    says("open NOPE.TXT", dos(0x3D00, 0, 0, (unsigned)"NOPE.TXT"));
    says("open NODIR\\X.TXT", dos(0x3D00, 0, 0, (unsigned)"NODIR\\X.TXT"));
    rc = dos(0x4300, 0, 0, (unsigned)"DATA.TXT");
    printf("attributes of DATA.TXT: %d, %02x\n", rc < 0 ? rc : 0, cx);
    return 0;
}
