/* The few system services the package's programs use, in one form for both of their builds:
 * os_host.c on the host, os_dos.c for DOS (INT 21h). Each call that fails gives -1 and leaves
 * its reason for os_why(), in the same words on both, so that the programs' error lines are
 * alike wherever they run.
 */
#ifndef PACKAGE_OS_H
#define PACKAGE_OS_H

/* The DOS compiler knows no const; its own headers drop it the same way. */
#if defined(__BCC__) && !defined(const)
#define const
#endif

/* How os_open opens a file. */
#define OS_READ 0
#define OS_WRITE 1  /* an existing file, for writing in place */
#define OS_CREATE 2 /* created, or cut to nothing if it exists */

/* What a name is, for os_kind. */
#define OS_NONE 0
#define OS_FILE 1
#define OS_DIR 2

/* The separator that the programs put between a directory and a name. */
extern const char os_sep;

/* A separator of directories in a path as given. */
int os_is_sep(int c);

/* A handle, or -1. OS_CREATE with exec set makes a program file (a mode on the host; DOS has
 * none). */
int os_open(const char *path, int how, int exec);
int os_read(int fd, char *buf, unsigned n);
/* All n bytes, or -1: a short write is a full disk. */
int os_write(int fd, const char *buf, unsigned n);
/* To offset at from the start (whence 0) or the end (2); the new offset, or -1. */
long os_seek(int fd, long at, int whence);
int os_close(int fd);

int os_remove(const char *path);
int os_mkdir(const char *path);
/* OS_NONE, OS_FILE or OS_DIR; a link counts as a file, not as what it points at. */
int os_kind(const char *path);

/* Into found (13 bytes at least): the entry of dir that the system takes for name, as it
 * spells it; 0, or -1 if there is none. */
int os_find(const char *dir, const char *name, char *found);

/* Into path: this program's own file, as the system names it; 0, or -1. */
int os_self(char *path, unsigned size);

/* Why the last call failed. */
const char *os_why(void);

#endif
