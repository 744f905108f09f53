// Host files and directories as a DOS program uses them: the host calls behind the DOS
// machine's file services (through the platform's table of them), with the platform's
// read-only rule and error numbers.

#include "files/dosfile.h"
#include "doserr.h"
#include "files/disks.h"
#include "files/image.h"
#include "files/written.h"
#include "sys.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace dos::host {

// Carries out file operations on host paths and descriptors and answers in DOS codes. Where a path
// or descriptor belongs to a disk image, reading, seeking and listing go to the image functions
// and changes are denied. For host files, entry turns a stat result into the Entry that the checks
// before opening, creating and removing rely on, and errno is translated by doserr. Descriptors
// from openfile or createfile serve the read, write, seek and time calls until closefile.
static Entry entry(const struct stat &st) {
    Entry e;
    e.exists = true;
    e.dir = S_ISDIR(st.st_mode);
    e.regular = S_ISREG(st.st_mode);
    e.readonly = (st.st_mode & 0222) == 0;
    e.size = (uint64_t)st.st_size;
    e.mtime = st.st_mtime;
    return e;
}

// Follows links, so a link is described as its target; a dangling one gives the same empty Entry
// as a missing name.
Entry examine(const std::string &host) {
    if (imagepath(host))
        return imageexamine(host);
    struct stat st;
    return sys::stat(host.c_str(), &st) == 0 ? entry(st) : Entry{};
}

// Unlike examine, looks at the link itself: a dangling link still takes up its name.
bool occupied(const std::string &host) {
    if (imagepath(host))
        return imageexamine(host).exists;
    struct stat st;
    return sys::lstat(host.c_str(), &st) == 0;
}

// access indexes modes and must be 0 (read), 1 (write) or 2 (both); it is not checked here. fd is
// meaningful only when the result is noerror.
Err openfile(const std::string &host, int access, int &fd) {
    if (imagepath(host))
        return access != 0 ? denied : imageopen(host, fd);
    Entry e = examine(host);
    if (!e.exists)
        return nofile;
    if (!e.regular || (access != 0 && e.readonly)) // a FIFO or device would block or reach the host
        return denied;
    static const int modes[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place since examine;
    // the fstat below then turns it away.
    fd = sys::open(host.c_str(), modes[access] | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd >= 0 && (sys::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        sys::close(fd); // swapped for something else since it was examined
        return denied;
    }
    if (fd < 0)
        return doserr(errno);
    if (access != 0)
        sterile(fd);
    return noerror;
}

Err createfile(const std::string &host, bool exclusive, bool readonly, int &fd) {
    if (imagepath(host))
        return denied;
    Entry e = examine(host);
    if (e.exists && !e.regular)
        return denied; // a directory is refused before it is found to exist, even to 5Bh
    if (e.exists && exclusive)
        return exists;
    if (e.exists && e.readonly)
        return denied;
    // With O_EXCL the host itself refuses a name that appeared after examine, or a dangling link
    // that examine reported as missing; doserr makes that EEXIST exists.
    int flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | (exclusive ? O_EXCL : 0);
    fd = sys::open(host.c_str(), flags | O_NONBLOCK, 0666);
    if (fd < 0)
        return doserr(errno);
    struct stat st;
    if (sys::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        sys::close(fd);
        return denied;
    }
    sterile(fd);
    // Write bits go only after the open, since the host checks permission at open time: the new
    // file becomes read-only (0644 to 0444) while fd can still write its contents.
    if (readonly && sys::fstat(fd, &st) == 0)
        sys::fchmod(fd, st.st_mode & 07555);
    return noerror;
}

void closefile(int fd) {
    if (imagefd(fd))
        return imageclose(fd);
    sys::close(fd);
}

long readfile(int fd, uint8_t *buf, size_t n, Err &code) {
    if (imagefd(fd))
        return imageread(fd, buf, n, code);
    size_t got = 0;
    while (got < n) {
        ssize_t k = sys::read(fd, buf + got, n - got);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0) {
            code = doserr(errno);
            // An error after some bytes reports both: 512 bytes read and then a failure return 512
            // with code set. Only a failure before the first byte returns -1.
            return got ? (long)got : -1;
        }
        if (k == 0)
            break;
        got += (size_t)k;
    }
    return (long)got;
}

long writefile(int fd, const uint8_t *buf, size_t n, Err &code) {
    if (imagefd(fd)) {
        code = denied;
        return -1;
    }
    size_t put = 0;
    while (put < n) {
        ssize_t k = sys::write(fd, buf + put, n - put);
        if (k < 0 && errno == EINTR)
            continue;
        // A full disk is no error to DOS but a short count: if 600 of 1000 bytes fit, 600 is
        // returned and code stays untouched.
        if (k < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
            break;
        if (k < 0) {
            code = doserr(errno);
            return put ? (long)put : -1;
        }
        put += (size_t)k;
    }
    return (long)put;
}

// Sets the file's length to the current position, so a position past the end lengthens the file
// with zero bytes. The position itself does not move.
Err truncatefile(int fd) {
    if (imagefd(fd))
        return denied;
    off_t at = sys::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || sys::ftruncate(fd, at) != 0)
        return doserr(errno);
    return noerror;
}

// whence must be 0, 1 or 2, as it indexes whences unchecked. A seek to before the start fails with
// EINVAL, which doserr makes denied, and pos keeps its value.
Err seekfile(int fd, int64_t offset, int whence, int64_t &pos) {
    if (imagefd(fd))
        return imageseek(fd, offset, whence, pos);
    static const int whences[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t at = sys::lseek(fd, (off_t)offset, whences[whence]);
    if (at < 0)
        return doserr(errno);
    pos = at;
    return noerror;
}

Entry describe(int fd) {
    if (imagefd(fd))
        return imagedescribe(fd);
    struct stat st;
    return sys::fstat(fd, &st) == 0 ? entry(st) : Entry{};
}

// An attr of 0 or more marks an image's entry, whose stamp is used as stored; a host entry's time
// has to be packed first.
uint32_t stampof(const Entry &e) {
    return e.attr >= 0 ? e.stamp : packtime(e.mtime);
}

Err settime(int fd, time_t mtime) {
    if (imagefd(fd))
        return denied;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = mtime;
    times[1].tv_nsec = 0;
    return sys::futimens(fd, times) == 0 ? noerror : doserr(errno);
}

Err setreadonly(const std::string &host, bool readonly) {
    if (imagepath(host))
        return denied;
    struct stat st;
    if (sys::stat(host.c_str(), &st) != 0)
        return doserr(errno);
    // Read-only takes the write bits from everyone (0664 becomes 0444), but lifting it gives one
    // back to the owner alone (0444 becomes 0644).
    mode_t mode = readonly ? st.st_mode & 07555 : st.st_mode | S_IWUSR;
    return sys::chmod(host.c_str(), mode & 07777) == 0 ? noerror : doserr(errno);
}

Err removefile(const std::string &host) {
    if (imagepath(host))
        return denied;
    struct stat st;
    if (sys::lstat(host.c_str(), &st) != 0)
        return doserr(errno);
    // A link to a directory is a directory to a DOS program, and may be a current one.
    if (S_ISDIR(st.st_mode) || examine(host).dir || (st.st_mode & 0222) == 0)
        return denied;
    // The host's unlink looks at the directory's permissions, not the file's, so the write bits
    // had to be tested above for read-only to protect the file.
    return sys::unlink(host.c_str()) == 0 ? noerror : doserr(errno);
}

Err makedir(const std::string &host) {
    if (imagepath(host))
        return denied;
    if (sys::mkdir(host.c_str(), 0777) == 0)
        return noerror;
    // A name already taken is denied here, where doserr alone would answer exists.
    return errno == EEXIST ? denied : doserr(errno);
}

Err removedir(const std::string &host) {
    if (imagepath(host))
        return denied;
    if (sys::rmdir(host.c_str()) == 0)
        return noerror;
    // Hosts report a directory that is not empty as EEXIST or ENOTEMPTY; both end as denied, the
    // second through doserr's default.
    return errno == EEXIST ? denied : doserr(errno);
}

Err renameentry(const std::string &from, const std::string &to) {
    if (imagepath(from) || imagepath(to))
        return denied;
    if (sys::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        sterile(to);
        return noerror;
    }
    // Only these two errors can mean that the flag is not supported. EINVAL also comes from moving
    // a directory below itself, and then the plain rename fails likewise.
    if (errno != EINVAL && errno != ENOSYS)
        return errno == EEXIST ? denied : doserr(errno);
    struct stat st; // a file system without the no-replace flag
    if (sys::lstat(to.c_str(), &st) == 0)
        return denied;
    if (sys::rename(from.c_str(), to.c_str()) != 0)
        return doserr(errno);
    sterile(to);
    return noerror;
}

// Adds to names without clearing it, in the order the host lists them.
bool listdir(const std::string &host, std::vector<std::string> &names) {
    if (imagepath(host))
        return imagelist(host, names);
    DIR *d = sys::opendir(host.c_str());
    if (!d)
        return false;
    while (struct dirent *e = sys::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    sys::closedir(d);
    return true;
}

bool space(const std::string &host, uint64_t &total, uint64_t &avail) {
    struct statvfs fs;
    if (sys::statvfs(host.c_str(), &fs) != 0)
        return false;
    total = (uint64_t)fs.f_blocks * fs.f_frsize;
    // f_bavail leaves out the blocks reserved for root, so avail is what an ordinary user can
    // fill.
    avail = (uint64_t)fs.f_bavail * fs.f_frsize;
    return true;
}

uint32_t packtime(time_t t) {
    struct tm tm;
    if (!::localtime_r(&t, &tm) || tm.tm_year < 80)
        return 0x00210000; // 1980-01-01 00:00:00, DOS's first day
    if (tm.tm_year > 207)
        return 0xFF9FBF7D; // 2107-12-31 23:59:58, its last
    // Date goes in the high word, time in the low one: 1994-03-15 13:45:31 gives 0x1C6F and
    // 0x6DAF, so 0x1C6F6DAF. Seconds are halved to fit five bits, and 31 comes back as 30.
    uint32_t date = (uint32_t)((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    uint32_t time = (uint32_t)(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return date << 16 | time;
}

time_t unpacktime(uint16_t date, uint16_t time) {
    struct tm tm = {};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    // Lets mktime decide whether summer time applied on that date. It also normalizes fields out
    // of range: a date of 0 becomes 1979-11-30.
    tm.tm_isdst = -1;
    return ::mktime(&tm);
}

} // namespace dos::host
