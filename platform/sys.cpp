// The host calls' table, filled with the C library's functions.

#include "sys.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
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

// clang-format off
constexpr Calls c{
    copen,     ::read,          ::write,           ::pwrite,  ::close,    cstat,      clstat,
    ::access,  ::unlink,        ::opendir,         ::readdir, ::closedir, ::realpath, ::posix_spawn,
    ::waitpid, ::clock_gettime, ::clock_nanosleep, cioctl,    ::dlopen,   ::dlsym,
    cfstat,    ::lseek,         ::ftruncate,       ::fchmod,  ::chmod,    ::futimens, ::mkdir,
    ::rmdir,   ::renameat2,     ::rename,          cstatvfs,
    ::sigaction, ::poll, ::isatty, ::getcwd, ::tcgetattr, ::tcsetattr};
// clang-format on

Calls table = c;

} // namespace

const Calls &libc() {
    return c;
}

Calls &calls() {
    return table;
}

} // namespace sys
