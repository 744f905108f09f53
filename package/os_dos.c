/* The package programs' system services on DOS, through INT 21h. */
#include "os.h"

#include <dos.h>

/* The registers of a DOS call; DS is the program's one segment, as in any COM. */
struct regs {
    unsigned ax, bx, cx, dx;
};

/* INT 21h with r's registers, which get the results; nonzero when DOS sets the carry flag
 * (int21.s). */
int dos_call(struct regs *r);

const char os_sep = '\\';

static const char *why = "";

/* A DOS call with r set up; -1 and its reason when DOS reports an error. */
static int dos(struct regs *r) {
    if (dos_call(r) == 0)
        return 0;
    switch (r->ax) {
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

/* A call (AX as given) that takes a path in DS:DX. */
static int on_path(unsigned ax, const char *path, struct regs *r) {
    r->ax = ax;
    r->dx = (unsigned)path;
    return dos(r);
}

int os_is_sep(int c) {
    return c == '\\' || c == '/' || c == ':';
}

int os_open(const char *path, int how, int exec) {
    struct regs r;
    (void)exec;
    r.cx = 0; /* the attributes of a new file: none */
    if (on_path(how == OS_CREATE ? 0x3C00 : how == OS_WRITE ? 0x3D01 : 0x3D00, path, &r) < 0)
        return -1;
    return r.ax;
}

/* Read (3Fh) or write (40h) through a handle. */
static int transfer(unsigned ax, int fd, const char *buf, unsigned n) {
    struct regs r;
    r.ax = ax;
    r.bx = fd;
    r.cx = n;
    r.dx = (unsigned)buf;
    return dos(&r) < 0 ? -1 : (int)r.ax;
}

int os_read(int fd, char *buf, unsigned n) {
    return transfer(0x3F00, fd, buf, n);
}

int os_write(int fd, const char *buf, unsigned n) {
    int put = transfer(0x4000, fd, buf, n);
    if (put >= 0 && (unsigned)put != n) {
        why = "No space left on device";
        return -1;
    }
    return put;
}

long os_seek(int fd, long at, int whence) {
    struct regs r;
    r.ax = 0x4200 | whence;
    r.bx = fd;
    r.cx = (unsigned)(at >> 16);
    r.dx = (unsigned)at;
    if (dos(&r) < 0)
        return -1;
    return ((long)r.dx << 16) | r.ax;
}

int os_close(int fd) {
    struct regs r;
    r.ax = 0x3E00;
    r.bx = fd;
    return dos(&r);
}

int os_remove(const char *path) {
    struct regs r;
    return on_path(0x4100, path, &r);
}

int os_mkdir(const char *path) {
    struct regs r;
    return on_path(0x3900, path, &r);
}

int os_kind(const char *path) {
    struct regs r;
    if (on_path(0x4300, path, &r) < 0)
        return OS_NONE;
    return r.cx & 0x10 ? OS_DIR : OS_FILE;
}

int os_find(const char *dir, const char *name, char *found) {
    static char dta[43];
    char path[80];
    struct regs r;
    int i, n = 0;
    if (!(dir[0] == '.' && dir[1] == '\0')) {
        for (i = 0; dir[i] && n < 60; i++)
            path[n++] = dir[i];
        path[n++] = '\\';
    }
    for (i = 0; name[i] && i < 12; i++)
        path[n++] = name[i];
    path[n] = '\0';
    r.ax = 0x1A00;
    r.dx = (unsigned)dta;
    dos(&r);
    /* Hidden, system and directories too: any entry that the name would take. */
    r.cx = 0x16;
    if (on_path(0x4E00, path, &r) < 0)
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
