// Files that DOS programs wrote: execute bits cleared, and the files whose bits would not
// clear remembered by device and inode, so that a rename does not free them.

#include "files/written.h"
#include "sys.h"

#include <set>
#include <utility>

namespace dos::host {

namespace {

std::set<std::pair<dev_t, ino_t>> &kept() {
    static std::set<std::pair<dev_t, ino_t>> k;
    return k;
}

} // namespace

void sterile(int fd) {
    struct stat st;
    if (sys::fstat(fd, &st) != 0)
        return;
    if (st.st_mode & 0111)
        sys::fchmod(fd, st.st_mode & 07666);
    struct stat now;
    if (sys::fstat(fd, &now) != 0 || (now.st_mode & 0111))
        kept().insert({st.st_dev, st.st_ino});
}

void sterile(const std::string &host) {
    struct stat st;
    if (sys::lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (st.st_mode & 0111)
        sys::chmod(host.c_str(), st.st_mode & 07666);
    struct stat now;
    if (sys::lstat(host.c_str(), &now) != 0 || (now.st_mode & 0111))
        kept().insert({st.st_dev, st.st_ino});
}

bool dosmade(const struct stat &st) {
    return kept().count({st.st_dev, st.st_ino}) != 0;
}

} // namespace dos::host
