/* The package programs' system services on DOS, through INT 21h. */
#include "os.h"

#include <dos.h>

int int86(int intno, union REGS *in, union REGS *out);

const char os_sep = '\\';

static const char *why = "";

/* A DOS call with r set up; -1 and its reason when DOS reports an error. */
static int dos(union REGS *r) {
    int86(0x21, r, r);
    if (!r->x.cflag)
        return 0;
    switch (r->x.ax) {
    case 2:
    case 3:
        why = "No such file or directory";
        break;
    case 4:
        why = "Too many open files";
        break;
    case 5:
        why = "Permission denied";
        break;
    case 80:
        why = "File exists";
        break;
    default:
        why = "Input/output error";
    }
    return -1;
}

/* A call that takes a path in DS:DX. */
static int on_path(int ah, const char *path, union REGS *r) {
    r->h.ah = ah;
    r->x.dx = (unsigned)path;
    return dos(r);
}

int os_is_sep(int c) {
    return c == '\\' || c == '/' || c == ':';
}

int os_open(const char *path, int how, int exec) {
    union REGS r;
    (void)exec;
    if (how == OS_CREATE) {
        r.x.cx = 0;
        if (on_path(0x3C, path, &r) < 0)
            return -1;
    } else {
        r.h.al = how == OS_WRITE ? 1 : 0;
        if (on_path(0x3D, path, &r) < 0)
            return -1;
    }
    return r.x.ax;
}

/* Read (3Fh) or write (40h) through a handle. */
static int transfer(int ah, int fd, const char *buf, unsigned n) {
    union REGS r;
    r.h.ah = ah;
    r.x.bx = fd;
    r.x.cx = n;
    r.x.dx = (unsigned)buf;
    return dos(&r) < 0 ? -1 : (int)r.x.ax;
}

int os_read(int fd, char *buf, unsigned n) {
    return transfer(0x3F, fd, buf, n);
}

int os_write(int fd, const char *buf, unsigned n) {
    int put = transfer(0x40, fd, buf, n);
    if (put >= 0 && (unsigned)put != n) {
        why = "No space left on device";
        return -1;
    }
    return put;
}

long os_seek(int fd, long at, int whence) {
    union REGS r;
    r.h.ah = 0x42;
    r.h.al = whence;
    r.x.bx = fd;
    r.x.cx = (unsigned)(at >> 16);
    r.x.dx = (unsigned)at;
    if (dos(&r) < 0)
        return -1;
    return ((long)r.x.dx << 16) | r.x.ax;
}

int os_close(int fd) {
    union REGS r;
    r.h.ah = 0x3E;
    r.x.bx = fd;
    return dos(&r);
}

int os_remove(const char *path) {
    union REGS r;
    return on_path(0x41, path, &r);
}

int os_mkdir(const char *path) {
    union REGS r;
    return on_path(0x39, path, &r);
}

int os_kind(const char *path) {
    union REGS r;
    r.h.al = 0;
    if (on_path(0x43, path, &r) < 0)
        return OS_NONE;
    return r.x.cx & 0x10 ? OS_DIR : OS_FILE;
}

int os_find(const char *dir, const char *name, char *found) {
    static char dta[43];
    char path[80];
    union REGS r;
    int i, n = 0;
    if (!(dir[0] == '.' && dir[1] == '\0')) {
        for (i = 0; dir[i] && n < 60; i++)
            path[n++] = dir[i];
        path[n++] = '\\';
    }
    for (i = 0; name[i] && i < 12; i++)
        path[n++] = name[i];
    path[n] = '\0';
    r.h.ah = 0x1A;
    r.x.dx = (unsigned)dta;
    dos(&r);
    /* Hidden, system and directories too: any entry that the name would take. */
    r.x.cx = 0x16;
    if (on_path(0x4E, path, &r) < 0)
        return -1;
    for (i = 0; i < 12 && dta[0x1E + i]; i++)
        found[i] = dta[0x1E + i];
    found[i] = '\0';
    return 0;
}

/* DOS 3 and later put the program's full path after the environment's strings: past the
 * double NUL, a word count of 1, then the path. */
int os_self(char *path, unsigned size) {
    unsigned at = 0, i;
    __set_es(__envseg);
    while (__peek_es(at) & 0xFF || __peek_es(at + 1) & 0xFF)
        at++;
    at += 4;
    for (i = 0; i + 1 < size && (path[i] = __peek_es(at + i)) != '\0'; i++)
        ;
    path[i] = '\0';
    return i > 0 ? 0 : -1;
}

const char *os_why(void) {
    return why;
}
