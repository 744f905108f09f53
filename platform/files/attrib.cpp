// Hidden, system and archive: FAT's own attributes through its ioctls where the file system is
// vfat, else the extended attribute user.dos.attrib.

#include "files/attrib.h"
#include "sys.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>

namespace dos::host {

namespace {

constexpr const char *xattr = "user.dos.attrib";

uint8_t defaults(bool dir) {
    return dir ? 0 : archivebit;
}

// FAT's attributes of the entry at host; false where it lies on no vfat disk.
bool fatattrib(const std::string &host, uint32_t &attr) {
    int fd = sys::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = sys::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attr) == 0;
    sys::close(fd);
    return ok;
}

bool setfat(const std::string &host, uint8_t bits) {
    int fd = sys::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint32_t attr = 0;
    bool ok = sys::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attr) == 0;
    attr = (attr & ~(uint32_t)keptbits) | bits; // read-only and directory as they are
    ok = ok && sys::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attr) == 0;
    sys::close(fd);
    return ok;
}

} // namespace

uint8_t keptattrib(const std::string &host, bool dir) {
    uint8_t stored = 0;
    ssize_t n = sys::getxattr(host.c_str(), xattr, &stored, 1);
    if (n == 1)
        return stored & keptbits;
    uint32_t attr = 0;
    if (n < 0 && errno != ENODATA && fatattrib(host, attr))
        return (uint8_t)(attr & keptbits);
    return defaults(dir);
}

Err setkept(const std::string &host, bool dir, uint8_t bits) {
    bits &= keptbits;
    uint8_t stored = 0;
    ssize_t n = sys::getxattr(host.c_str(), xattr, &stored, 1);
    if (n < 0 && errno == ENODATA && bits == defaults(dir))
        return noerror; // nothing stored, nothing to store
    if (n >= 0 || errno == ENODATA || errno == ERANGE) {
        if (sys::setxattr(host.c_str(), xattr, &bits, 1, 0) == 0)
            return noerror;
        if (errno != ENOTSUP)
            return denied;
    }
    uint32_t attr = 0;
    if (fatattrib(host, attr))
        return (attr & keptbits) == bits || setfat(host, bits) ? noerror : denied;
    return bits == defaults(dir) ? noerror : denied;
}

uint8_t dosattrib(const std::string &host, const Entry &e) {
    if (e.attr >= 0)
        return (uint8_t)e.attr; // an image's entry, as stored
    uint8_t own = e.dir ? 0x10 : (e.readonly ? 0x01 : 0);
    return (uint8_t)(own | keptattrib(host, e.dir));
}

Err setattrib(const std::string &host, const Entry &e, uint8_t attr) {
    uint8_t bits = attr & keptbits;
    if (e.dir)
        return setkept(host, true, bits);
    bool readonly = e.readonly, want = attr & 0x01;
    if (bits != keptattrib(host, false)) {
        if (readonly && setreadonly(host, false))
            return denied;
        Err code = setkept(host, false, bits);
        if (code && readonly)
            setreadonly(host, true);
        if (code)
            return code;
        readonly = false;
    }
    return readonly == want ? noerror : setreadonly(host, want); // a mode left alone when it stands
}

void archived(int fd) {
    uint8_t stored = 0;
    if (sys::fgetxattr(fd, xattr, &stored, 1) != 1 || (stored & archivebit))
        return;
    stored |= archivebit;
    sys::fsetxattr(fd, xattr, &stored, 1, 0);
}

} // namespace dos::host
