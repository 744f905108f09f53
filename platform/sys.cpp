// The host calls' table, filled with the C library's functions.

#include "sys.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace sys {

namespace {

// Some of these are variadic or overloaded in the C library: each gets one plain signature.
int copen(const char *path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int cstat(const char *path, struct stat *st) {
    return ::stat(path, st);
}
int clstat(const char *path, struct stat *st) {
    return ::lstat(path, st);
}
int cioctl(int fd, unsigned long request, void *arg) {
    return ::ioctl(fd, request, arg);
}
int cfstat(int fd, struct stat *st) {
    return ::fstat(fd, st);
}
int cstatvfs(const char *path, struct statvfs *fs) {
    return ::statvfs(path, fs);
}

// Each call under its own name: a table filled by position would take two calls of one
// signature in the wrong order without a word from the compiler.
constexpr Calls filled() {
    Calls t{};
    t.open = copen;
    t.read = ::read;
    t.write = ::write;
    t.pwrite = ::pwrite;
    t.close = ::close;
    t.stat = cstat;
    t.lstat = clstat;
    t.access = ::access;
    t.unlink = ::unlink;
    t.opendir = ::opendir;
    t.readdir = ::readdir;
    t.closedir = ::closedir;
    t.realpath = ::realpath;
    t.posix_spawn = ::posix_spawn;
    t.waitpid = ::waitpid;
    t.clock_gettime = ::clock_gettime;
    t.clock_nanosleep = ::clock_nanosleep;
    t.ioctl = cioctl;
    t.dlopen = ::dlopen;
    t.dlsym = ::dlsym;
    t.fstat = cfstat;
    t.lseek = ::lseek;
    t.ftruncate = ::ftruncate;
    t.fchmod = ::fchmod;
    t.chmod = ::chmod;
    t.futimens = ::futimens;
    t.mkdir = ::mkdir;
    t.rmdir = ::rmdir;
    t.renameat2 = ::renameat2;
    t.rename = ::rename;
    t.statvfs = cstatvfs;
    t.getxattr = ::getxattr;
    t.setxattr = ::setxattr;
    t.fgetxattr = ::fgetxattr;
    t.fsetxattr = ::fsetxattr;
    t.sigaction = ::sigaction;
    t.poll = ::poll;
    t.isatty = ::isatty;
    t.getcwd = ::getcwd;
    t.tcgetattr = ::tcgetattr;
    t.tcsetattr = ::tcsetattr;
    return t;
}

// Constant: filled before any other file's start-up code can make a call.
constexpr Calls c = filled();
Calls table = c;

} // namespace

const Calls &libc() {
    return c;
}

Calls &calls() {
    return table;
}

} // namespace sys
