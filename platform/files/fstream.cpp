// File output in DOS text mode on a DOS path.

#include "dos.h"
#include "doserr.h"
#include "files/disks.h"
#include "sys.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace dos {

// Opens for writing only, creating the file or cutting it to zero. A read-only file or disk
// is refused here; a link is never followed, so that no write lands outside the disk.
static int openout(const char *path, int &fd) {
    host::Resolved r;
    if (int err = host::resolve(path, r, host::Last::maybenew))
        return err;
    if (int err = host::writable(r))
        return err;
    do
        fd = sys::open(r.host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? host::crterrno(errno) : 0;
}

ofstream::ofstream(const char *path) {
    if (int err = openout(path, fd)) {
        errnum = err;
        failed = true;
    }
}

ofstream::~ofstream() {
    close();
}

void ofstream::put(char c) {
    if (held == (int)sizeof buf)
        flush();
    buf[held++] = c;
}

ofstream &ofstream::write(const char *s, int n) {
    for (int i = 0; i < n && !failed; i++) {
        if (s[i] == '\n')
            put('\r');
        put(s[i]);
    }
    return *this;
}

ofstream &ofstream::operator<<(char c) {
    return write(&c, 1);
}

ofstream &ofstream::operator<<(const char *s) {
    int n = 0;
    while (s[n])
        n++;
    return write(s, n);
}

ofstream &ofstream::flush() {
    for (int done = 0; done < held && !failed;) {
        ssize_t n = sys::write(fd, buf + done, held - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            errnum = n < 0 ? host::crterrno(errno) : enospc;
            failed = true;
        } else {
            done += (int)n;
        }
    }
    held = 0;
    return *this;
}

void ofstream::close() {
    if (fd < 0)
        return;
    flush();
    // On Linux the file is closed even when close is interrupted, and everything was written.
    if (sys::close(fd) != 0 && errno != EINTR && !failed) {
        errnum = host::crterrno(errno);
        failed = true;
    }
    fd = -1;
}

ofstream &endl(ofstream &s) {
    return (s << '\n').flush();
}

} // namespace dos
