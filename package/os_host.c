/* The package programs' system services on the host: POSIX calls. */
#define _POSIX_C_SOURCE 200809L

#include "os.h"

#include "format.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

const char os_sep = '/';

static const char *why = "";

/* The host's reasons in the words of the DOS build's, so that both say the same. */
static int failed(void) {
    /* Reads errno, so it has to run before another call can change it. */
    switch (errno) {
    case ENOENT:
    case ENOTDIR:
        why = "No such file or directory";
        break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        why = "Permission denied";
        break;
    case ENOSPC:
        why = "No space left on device";
        break;
    case EMFILE:
    case ENFILE:
        why = "Too many open files";
        break;
    case EEXIST:
        why = "File exists";
        break;
    default:
        why = "Input/output error";
    }
    return -1;
}

int os_is_sep(int c) {
    return c == '/';
}

int os_open(const char *path, int how, int exec) {
    /* Indexed by how, so the order must follow the values of OS_READ, OS_WRITE and OS_CREATE. */
    static const int flags[] = {O_RDONLY, O_WRONLY, O_WRONLY | O_CREAT | O_TRUNC};
    mode_t mode = exec ? 0755 : 0644;
    int fd = open(path, flags[how] | O_CLOEXEC, mode);
    if (fd < 0)
        return failed();
    /* The mode of a file that existed already, too. */
    if (how == OS_CREATE && fchmod(fd, mode) != 0) {
        /* close may change errno; keeping it lets failed() report why fchmod failed. */
        int err = errno;
        close(fd);
        errno = err;
        return failed();
    }
    return fd;
}

int os_read(int fd, char *buf, unsigned n) {
    ssize_t got = read(fd, buf, n);
    return got < 0 ? failed() : (int)got;
}

int os_write(int fd, const char *buf, unsigned n) {
    /* write may take only part of the buffer, so the loop goes on from where it stopped until all
       n bytes are out. */
    unsigned done = 0;
    while (done < n) {
        ssize_t put = write(fd, buf + done, n - done);
        if (put < 0)
            return failed();
        done += (unsigned)put;
    }
    return (int)n;
}

long os_seek(int fd, long at, int whence) {
    off_t to = lseek(fd, (off_t)at, whence == 2 ? SEEK_END : SEEK_SET);
    return to < 0 ? failed() : (long)to;
}

int os_close(int fd) {
    return close(fd) == 0 ? 0 : failed();
}

int os_remove(const char *path) {
    return unlink(path) == 0 ? 0 : failed();
}

int os_mkdir(const char *path) {
    return mkdir(path, 0755) == 0 ? 0 : failed();
}

int os_kind(const char *path) {
    struct stat st;
    /* lstat does not follow links, so a link to a directory gives OS_FILE, and so does one that
       points nowhere. */
    if (lstat(path, &st) != 0)
        return OS_NONE;
    return S_ISDIR(st.st_mode) ? OS_DIR : OS_FILE;
}

static int same_name(const char *a, const char *b) {
    for (; *a && fmt_upper(*a) == fmt_upper(*b); a++, b++)
        ;
    /* The loop stops at the first difference or at the end of a, so the two are equal here only
       when both names have ended. "AB" against "abc" stops at NUL and 'c', which is no match. */
    return *a == *b;
}

/* The exact spelling first, then any other, as DOS names match on this host. */
int os_find(const char *dir, const char *name, char *found) {
    char path[1024];
    DIR *d;
    struct dirent *e;
    /* The 2 is for the slash and the NUL. A name of at most 12 characters fits the 13 bytes that
       found must have. */
    if (strlen(dir) + strlen(name) + 2 > sizeof path || strlen(name) > 12)
        return -1;
    strcpy(path, dir);
    strcat(path, "/");
    strcat(path, name);
    /* With both "a.lsp" and "A.LSP" in dir, the one asked for wins; the scan below would take
       whichever readdir gives first. */
    if (os_kind(path) != OS_NONE) {
        strcpy(found, name);
        return 0;
    }
    d = opendir(dir);
    if (d == NULL)
        return failed();
    while ((e = readdir(d)) != NULL)
        if (same_name(e->d_name, name)) {
            /* A match is as long as name, so it fits found too. It is copied before closedir,
               which ends the life of the directory entry. */
            strcpy(found, e->d_name);
            closedir(d);
            return 0;
        }
    closedir(d);
    return -1;
}

int os_self(char *path, unsigned size) {
    /* readlink writes no NUL; asking for size - 1 bytes leaves room for the one added at path[n]. */
    ssize_t n = readlink("/proc/self/exe", path, size - 1);
    if (n < 0)
        return failed();
    path[n] = '\0';
    return 0;
}

const char *os_why(void) {
    return why;
}
