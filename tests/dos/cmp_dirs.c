/* Directories: make (39h), change (3Bh), current (47h), remove (3Ah), with the errors for
 * a directory that is not empty, not there or already there, and the way back up. */

#include "cmp.h"

static char cwd[80];

/* INT 21h/47h: the current directory of the current disk (DL 0) into DS:SI. */
static void where()
{
    union REGS r;
    r.x.ax = 0x4700;
    r.x.dx = 0;
    r.x.si = (unsigned)cwd;
    int86(0x21, &r, &r);
    if (r.x.cflag)
        printf("getcwd: error %d\n", r.x.ax);
    else
        printf("getcwd: [%s]\n", cwd);
}

int main()
{
    where();
    says("mkdir ONE", dos(0x3900, 0, 0, (unsigned)"ONE"));
    says("mkdir ONE again", dos(0x3900, 0, 0, (unsigned)"ONE"));
    says("mkdir ONE\\TWO", dos(0x3900, 0, 0, (unsigned)"ONE\\TWO"));
    says("mkdir NODIR\\TWO", dos(0x3900, 0, 0, (unsigned)"NODIR\\TWO"));
    says("chdir ONE\\TWO", dos(0x3B00, 0, 0, (unsigned)"ONE\\TWO"));
    where();
    says("create FILE.TXT", spill("FILE.TXT", "in two\r\n"));
    says("chdir ..", dos(0x3B00, 0, 0, (unsigned)".."));
    where();
    says("rmdir TWO (not empty)", dos(0x3A00, 0, 0, (unsigned)"TWO"));
    says("chdir NODIR", dos(0x3B00, 0, 0, (unsigned)"NODIR"));
    where();
    says("mkdir THREE", dos(0x3900, 0, 0, (unsigned)"THREE"));
    says("rmdir THREE", dos(0x3A00, 0, 0, (unsigned)"THREE"));
    says("rmdir THREE again", dos(0x3A00, 0, 0, (unsigned)"THREE"));
    says("chdir \\OLD\\SUB", dos(0x3B00, 0, 0, (unsigned)"\\OLD\\SUB"));
    where();
    says("chdir /", dos(0x3B00, 0, 0, (unsigned)"/"));
    where();
    says("rmdir OLD\\SUB", dos(0x3A00, 0, 0, (unsigned)"OLD\\SUB"));
    return 0;
}
