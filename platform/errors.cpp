// DOS's error number, its message table and the error line; the two maps of a host error
// number, into that table and into DOS's codes.

#include "dos.h"
#include "doserr.h"

#include <cerrno>
#include <cstdio>

namespace dos {

// Holds the runtime's error number, turns such numbers into text and translates host errno values
// in two separate ways. Code that fails, such as chdir, stores a row number in errnum, and perror
// prints that row through errtext. crterrno yields such row numbers, while doserr yields the Err
// codes that the file operations return. The results must not be mixed: EEXIST is -1 from the
// first and exists (0x50) from the second.
int errnum;

// The installer's error lines rely on rows 2, 4, 5, 8, 19, 20 and 21 (a program that cannot
// be started) and 2, 5, 27, 28 and 34 (the loader file, TAVRINK1, the source directory).
const char *const sys_errlist[] = {
    "No error",                        // 0
    "Invalid function",                // 1
    "No such file or directory",       // 2
    "Path not found",                  // 3
    "Too many open files",             // 4
    "Permission denied",               // 5
    "Bad file handle",                 // 6
    "Memory blocks destroyed",         // 7
    "Not enough memory",               // 8
    "Bad memory block",                // 9
    "Bad environment",                 // 10
    "Bad format",                      // 11
    "Bad access code",                 // 12
    "Bad data",                        // 13
    "Reserved error",                  // 14
    "No such drive",                   // 15
    "Cannot remove current directory", // 16
    "Not the same device",             // 17
    "No more files",                   // 18
    "Invalid argument",                // 19
    "Arg list too big",                // 20
    "Exec format error",               // 21
    "Cross-device link",               // 22
    "Too many open files in system",   // 23
    "Not a character device",          // 24
    "Not a directory",                 // 25
    "Is a directory",                  // 26
    "File too large",                  // 27
    "No space left on device",         // 28
    "Illegal seek",                    // 29
    "Read-only file system",           // 30
    "Too many links",                  // 31
    "Broken pipe",                     // 32
    "Math argument out of domain",     // 33
    "Result too large",                // 34
    "File already exists",             // 35
    "Resource deadlock would occur",   // 36
};
const int sys_nerr = sizeof sys_errlist / sizeof sys_errlist[0];
// A message's position is its error number, so a row dropped or inserted would shift the later
// ones; the fixed count of 37 catches that, but not two rows swapped.
static_assert(sizeof sys_errlist / sizeof sys_errlist[0] == 37);

// Rows 0 to 36 have a text. The lower bound matters because crterrno can answer -1, which remove
// stores in errnum as it is.
const char *errtext(int n) {
    return n >= 0 && n < sys_nerr ? sys_errlist[n] : "Unknown error";
}

void perror(const char *s) {
    std::fprintf(stderr, "%s: %s\n", s, errtext(errnum));
}

namespace host {

// Host errors that the table does not tell apart share a row, as ENOTDIR does with ENOENT. The -1
// for the rest, EEXIST among them, is nonzero and so still counts as a failure to a caller testing
// for 0.
int crterrno(int hosterr) {
    switch (hosterr) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return enoent;
    case EMFILE:
    case ENFILE:
        return emfile;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
        return eacces;
    case ENOMEM:
        return enomem;
    case EINVAL:
        return einval;
    case E2BIG:
        return e2big;
    case ENOEXEC:
        return enoexec;
    case EXDEV:
        return exdev;
    case EFBIG:
        return efbig;
    case ENOSPC:
    case EDQUOT:
        return enospc;
    case ERANGE:
        return erange;
    default:
        return -1;
    }
}

// Call it only after a failure: the default turns even 0 into denied, so the result never equals
// noerror.
Err doserr(int hosterr) {
    switch (hosterr) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return nofile;
    case EMFILE:
    case ENFILE:
        return toomany;
    case ENOMEM:
        return nomemory;
    case EXDEV:
        return otherdisk;
    case EEXIST:
        return exists;
    default:
        return denied;
    }
}

} // namespace host
} // namespace dos
