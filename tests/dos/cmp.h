/* What the C comparison programs share: DOS calls through INT 21h with the registers given.
 * The programs are COM images (tiny model): DS, ES and SS are the program's one segment, so
 * a near pointer is a DS offset. The library's stdio writes "\n" as CR LF. */

#include <bios.h>
#include <stdio.h>
#include <string.h>

int int86(int intno, union REGS *in, union REGS *out);
int int86x(int intno, union REGS *in, union REGS *out, struct SREGS *s);

/* INT 21h with AX, BX, CX and DX as given; CX and DX of the result are left in cx and dx.
 * Returns AX, or minus the DOS error when CF is set. */
static unsigned cx, dx;

static int dos(unsigned ax, unsigned bx, unsigned incx, unsigned indx)
{
    union REGS r;
    r.x.ax = ax;
    r.x.bx = bx;
    r.x.cx = incx;
    r.x.dx = indx;
    int86(0x21, &r, &r);
    cx = r.x.cx;
    dx = r.x.dx;
    return r.x.cflag ? -(int)r.x.ax : (int)r.x.ax;
}

/* "what: ok" or "what: error N". Returns rc. */
static int says(char *what, int rc)
{
    if (rc < 0)
        printf("%s: error %d\n", what, -rc);
    else
        printf("%s: ok\n", what);
    return rc;
}

/* Reads the whole file name (at most n - 1 bytes) into buf; returns its length or the
 * error. */
static int slurp(char *name, char *buf, int n)
{
    int h = dos(0x3D00, 0, 0, (unsigned)name);
    int got;
    if (h < 0)
        return h;
    got = dos(0x3F00, h, n - 1, (unsigned)buf);
    dos(0x3E00, h, 0, 0);
    if (got >= 0)
        buf[got] = 0;
    return got;
}

/* Writes text into a new file name (created or truncated). */
static int spill(char *name, char *text)
{
    int h = dos(0x3C00, 0, 0, (unsigned)name);
    int put;
    if (h < 0)
        return h;
    put = dos(0x4000, h, strlen(text), (unsigned)text);
    dos(0x3E00, h, 0, 0);
    return put;
}
