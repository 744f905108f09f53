// The platform's host calls, through one table (internal to the platform and its tests).
//
// Every call of the C library that reaches the host goes through sys::calls(), which holds
// the C library's functions until a test puts its own in, for a scope, with sys::Override:
// a full disk, an interrupted call or a failing clock can then be given to the code as it
// stands. The wrappers carry the C calls' names and arguments, so sys::write(fd, p, n) is
// write(2). Reading the table is async-signal-safe.
#pragma once

#include <csignal>
#include <ctime>
#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <termios.h>

namespace sys {

// Routes host calls through a mutable table of function pointers, so that one can be swapped
// without touching its callers. Each inline wrapper below fetches the table with calls() at the
// moment it is called, so a swapped pointer takes effect from the next call on. Override copies
// the whole table when it is made and writes that copy back when it ends; the table is shared by
// the process and has no lock here. A new call needs its pointer here, its assignment in filled()
// in sys.cpp and its wrapper: filled() starts from a zeroed table, so a forgotten assignment
// leaves a null pointer that the wrapper would jump through.
struct Calls {
    int (*open)(const char *path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void *buf, size_t n);
    ssize_t (*write)(int fd, const void *buf, size_t n);
    ssize_t (*pwrite)(int fd, const void *buf, size_t n, off_t at);
    int (*close)(int fd);
    int (*stat)(const char *path, struct stat *st);
    int (*lstat)(const char *path, struct stat *st);
    int (*access)(const char *path, int mode);
    int (*unlink)(const char *path);
    DIR *(*opendir)(const char *path);
    struct dirent *(*readdir)(DIR *dir);
    int (*closedir)(DIR *dir);
    char *(*realpath)(const char *path, char *resolved);
    // Reports failure by returning the error number itself, not by -1 and errno, and a replacement
    // has to do the same.
    int (*posix_spawn)(pid_t *pid, const char *path, const posix_spawn_file_actions_t *actions,
                       const posix_spawnattr_t *attr, char *const argv[], char *const envp[]);
    pid_t (*waitpid)(pid_t pid, int *status, int options);
    int (*clock_gettime)(clockid_t clock, struct timespec *t);
    int (*clock_nanosleep)(clockid_t clock, int flags, const struct timespec *t,
                           struct timespec *rest);
    // The one pointer serves both ioctl wrappers, so a replacement may find a plain number in arg
    // and must know from the request whether it can be dereferenced.
    int (*ioctl)(int fd, unsigned long request, void *arg);
    void *(*dlopen)(const char *file, int mode);
    void *(*dlsym)(void *lib, const char *name);
    // The DOS machine's file services.
    int (*fstat)(int fd, struct stat *st);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*ftruncate)(int fd, off_t length);
    int (*fchmod)(int fd, mode_t mode);
    int (*chmod)(const char *path, mode_t mode);
    int (*futimens)(int fd, const struct timespec times[2]);
    int (*mkdir)(const char *path, mode_t mode);
    int (*rmdir)(const char *path);
    int (*renameat2)(int fromdir, const char *from, int todir, const char *to, unsigned flags);
    int (*rename)(const char *from, const char *to);
    int (*statvfs)(const char *path, struct statvfs *fs);
    ssize_t (*getxattr)(const char *path, const char *name, void *value, size_t size);
    int (*setxattr)(const char *path, const char *name, const void *value, size_t size, int flags);
    ssize_t (*fgetxattr)(int fd, const char *name, void *value, size_t size);
    int (*fsetxattr)(int fd, const char *name, const void *value, size_t size, int flags);
    // Signals, the terminal and the start.
    int (*sigaction)(int sig, const struct sigaction *act, struct sigaction *old);
    int (*poll)(struct pollfd *fds, nfds_t n, int timeout);
    int (*isatty)(int fd);
    char *(*getcwd)(char *buf, size_t size);
    int (*tcgetattr)(int fd, struct termios *t);
    int (*tcsetattr)(int fd, int when, const struct termios *t);
};

// The C library's own functions.
const Calls &libc();

// The table in use.
Calls &calls();

// Puts calls of a test's own into the table until it ends; what it leaves alone stays the
// C library's. Overrides nest.
class Override {
  public:
    // The copy holds whatever is in the table now, an outer Override's replacements included. If
    // an outer one has replaced write and an inner one then replaces close, the end of the inner
    // one brings back the C library's close and keeps the outer write.
    Override() : saved(sys::calls()) {}
    ~Override() {
        // Puts back all the pointers, not just the changed ones. Overrides must therefore end in
        // the reverse of the order they began in: an outer one ending first would have its
        // replacements put back by the inner one's end.
        sys::calls() = saved;
    }
    // A copy would restore the same saved table a second time, at its own end.
    Override(const Override &) = delete;
    Override &operator=(const Override &) = delete;

    // A reference to the live table, so assigning to a member acts at once. The pointers are plain
    // function pointers: a lambda fits only if it captures nothing, and its state has to live
    // outside it. The member hides the function of the same name, hence the sys:: before it.
    Calls &calls = sys::calls();

  private:
    Calls saved;
};

// The mode counts only when the flags can create a file. A caller that passes O_CREAT must give
// one, as openwav does with 0644, or the new file gets no permission bits.
inline int open(const char *path, int flags, mode_t mode = 0) {
    return calls().open(path, flags, mode);
}
inline ssize_t read(int fd, void *buf, size_t n) {
    return calls().read(fd, buf, n);
}
inline ssize_t write(int fd, const void *buf, size_t n) {
    return calls().write(fd, buf, n);
}
// Writes at the given offset and leaves the file position alone, which lets the recording in
// wavfile.cpp append samples and rewrite the header's sizes on one descriptor. The result and
// errno pass through unchanged; putat there goes on after a short count and retries on EINTR.
inline ssize_t pwrite(int fd, const void *buf, size_t n, off_t at) {
    return calls().pwrite(fd, buf, n, at);
}
// Recording::end calls this and pwrite on the signal path too, so replacements used there must be
// async-signal-safe.
inline int close(int fd) {
    return calls().close(fd);
}
// The word struct is needed: in this namespace plain stat names the function. The same holds for
// statvfs and sigaction.
inline int stat(const char *path, struct stat *st) {
    return calls().stat(path, st);
}
inline int lstat(const char *path, struct stat *st) {
    return calls().lstat(path, st);
}
inline int access(const char *path, int mode) {
    return calls().access(path, mode);
}
inline int unlink(const char *path) {
    return calls().unlink(path);
}
inline DIR *opendir(const char *path) {
    return calls().opendir(path);
}
inline struct dirent *readdir(DIR *dir) {
    return calls().readdir(dir);
}
inline int closedir(DIR *dir) {
    return calls().closedir(dir);
}
inline char *realpath(const char *path, char *resolved) {
    return calls().realpath(path, resolved);
}
inline int posix_spawn(pid_t *pid, const char *path, const posix_spawn_file_actions_t *actions,
                       const posix_spawnattr_t *attr, char *const argv[], char *const envp[]) {
    return calls().posix_spawn(pid, path, actions, attr, argv, envp);
}
inline pid_t waitpid(pid_t pid, int *status, int options) {
    return calls().waitpid(pid, status, options);
}
inline int clock_gettime(clockid_t clock, struct timespec *t) {
    return calls().clock_gettime(clock, t);
}
// Like posix_spawn, returns the error number rather than setting errno.
inline int clock_nanosleep(clockid_t clock, int flags, const struct timespec *t,
                           struct timespec *rest) {
    return calls().clock_nanosleep(clock, flags, t, rest);
}
inline int ioctl(int fd, unsigned long request, void *arg) {
    return calls().ioctl(fd, request, arg);
}
// The requests that take a number rather than a pointer (KIOCSOUND).
inline int ioctl(int fd, unsigned long request, unsigned long value) {
    // The number travels as the pointer's bits and is not an address: 1193 arrives as a pointer of
    // value 1193. A literal 0 as the third argument fits both overloads equally and does not
    // compile; 0UL picks this one.
    return calls().ioctl(fd, request, reinterpret_cast<void *>(value));
}

inline void *dlopen(const char *file, int mode) {
    return calls().dlopen(file, mode);
}
inline void *dlsym(void *lib, const char *name) {
    return calls().dlsym(lib, name);
}

inline int fstat(int fd, struct stat *st) {
    return calls().fstat(fd, st);
}
inline off_t lseek(int fd, off_t offset, int whence) {
    return calls().lseek(fd, offset, whence);
}
inline int ftruncate(int fd, off_t length) {
    return calls().ftruncate(fd, length);
}
inline int fchmod(int fd, mode_t mode) {
    return calls().fchmod(fd, mode);
}
inline int chmod(const char *path, mode_t mode) {
    return calls().chmod(path, mode);
}
// The array parameter is really a pointer, so the 2 is not checked: unless it is null, times must
// point at two entries, access time first and then modification time.
inline int futimens(int fd, const struct timespec times[2]) {
    return calls().futimens(fd, times);
}
inline int mkdir(const char *path, mode_t mode) {
    return calls().mkdir(path, mode);
}
inline int rmdir(const char *path) {
    return calls().rmdir(path);
}
inline int renameat2(int fromdir, const char *from, int todir, const char *to, unsigned flags) {
    return calls().renameat2(fromdir, from, todir, to, flags);
}
inline int rename(const char *from, const char *to) {
    return calls().rename(from, to);
}
inline int statvfs(const char *path, struct statvfs *fs) {
    return calls().statvfs(path, fs);
}

// Returns the value's length and adds no terminating zero, so a caller that wants a string must
// end it itself.
inline ssize_t getxattr(const char *path, const char *name, void *value, size_t size) {
    return calls().getxattr(path, name, value, size);
}
inline int setxattr(const char *path, const char *name, const void *value, size_t size, int flags) {
    return calls().setxattr(path, name, value, size, flags);
}
inline ssize_t fgetxattr(int fd, const char *name, void *value, size_t size) {
    return calls().fgetxattr(fd, name, value, size);
}
inline int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags) {
    return calls().fsetxattr(fd, name, value, size, flags);
}

// start.cpp passes null for old, so a replacement must not store through it unchecked.
inline int sigaction(int sig, const struct sigaction *act, struct sigaction *old) {
    return calls().sigaction(sig, act, old);
}
inline int poll(struct pollfd *fds, nfds_t n, int timeout) {
    return calls().poll(fds, n, timeout);
}
inline int isatty(int fd) {
    return calls().isatty(fd);
}
// start.cpp passes a null buffer with size 0 and hands the result to std::free, so a replacement
// must then return memory from malloc, or null to signal failure.
inline char *getcwd(char *buf, size_t size) {
    return calls().getcwd(buf, size);
}
inline int tcgetattr(int fd, struct termios *t) {
    return calls().tcgetattr(fd, t);
}
inline int tcsetattr(int fd, int when, const struct termios *t) {
    return calls().tcsetattr(fd, when, t);
}

} // namespace sys
