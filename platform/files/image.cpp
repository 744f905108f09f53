// Disks on floppy images: images read at setup, their entries by path, open files, and the
// swap to a drive's next image.

#include "files/image.h"
#include "dos.h"
#include "files/disks.h"
#include "helpers.h"
#include "sys.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace dos::host {

namespace {

// No floppy and no FAT16 disk DOS programs are likely to meet is larger.
constexpr off_t largest = 64 << 20;
// Where image files' descriptors start: above any the host hands out.
constexpr int firstfd = 1 << 24;
// A read that meets a cluster beyond the sound chain or the image: read fault.
constexpr Err readfault{0x1E}, seekerror{0x19};
const char prefix[] = "image:";

struct OpenImage {
    std::shared_ptr<const Fat> fat;
    std::vector<uint32_t> chain;
    FatEntry entry;
    uint64_t pos = 0;
};

std::map<int, OpenImage> &opened() {
    static std::map<int, OpenImage> o;
    return o;
}

Entry entryof(const FatEntry &f) {
    Entry e;
    e.exists = true;
    e.dir = f.dir();
    e.regular = !e.dir;
    e.readonly = f.attr & 1;
    e.size = f.size;
    e.mtime = unpacktime(f.date, f.time);
    e.attr = f.attr;
    e.stamp = (uint32_t)f.date << 16 | f.time;
    return e;
}

// The drive of an image path and its names below the root.
int parse(const std::string &host, std::vector<std::string> &names) {
    if (!imagepath(host))
        return -1;
    names.clear();
    for (auto &name : fields(host.substr(sizeof prefix + 1), '/'))
        if (name == ".." && !names.empty())
            names.pop_back(); // find's own "..", which a resolved path never holds
        else if (!name.empty() && name != "." && name != "..")
            names.push_back(name);
    return host[sizeof prefix] - 'A';
}

// The entry an image path names, on the image inserted in its drive; the root is a
// directory of its own.
bool walk(const std::string &host, FatEntry &out, std::shared_ptr<const Fat> *fat = nullptr) {
    std::vector<std::string> names;
    int drive = parse(host, names);
    ImageDisk *d = imagedisk(drive);
    if (!d)
        return false;
    const std::shared_ptr<const Fat> &f = d->fats[d->in];
    if (fat)
        *fat = f;
    out = FatEntry{};
    out.attr = 0x10;
    FatDir dir;
    std::vector<FatEntry> entries;
    for (size_t i = 0; i < names.size(); i++) {
        if (!out.dir())
            return false;
        f->list(dir, entries);
        bool found = false;
        for (auto &e : entries)
            if (e.name == names[i] && !(e.attr & 0x08) && e.name != "." && e.name != "..") {
                out = e;
                found = true;
                break;
            }
        if (!found)
            return false;
        dir = Fat::into(out);
    }
    return true;
}

} // namespace

std::string readimage(const std::string &path, std::shared_ptr<const Fat> &out) {
    int fd;
    while ((fd = sys::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) < 0 &&
           errno == EINTR) {
    }
    if (fd < 0)
        return "cannot be read";
    struct stat st;
    bool ok = sys::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= largest;
    std::vector<uint8_t> bytes(ok ? (size_t)st.st_size : 0);
    for (size_t got = 0; ok && got < bytes.size();) {
        ssize_t n = sys::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            bytes.resize(got); // shorter than it said: what there is
            break;
        }
        got += (size_t)n;
    }
    sys::close(fd);
    if (!ok)
        return "is no image file of at most 64 MiB";
    std::string why;
    out = Fat::open(std::move(bytes), why);
    return why;
}

std::string imageroot(int drive) {
    return std::string(1, '\0') + prefix + (char)('A' + drive);
}

bool imagepath(const std::string &host) {
    return host.size() > sizeof prefix && host[0] == '\0' &&
           host.compare(1, sizeof prefix - 1, prefix) == 0;
}

ImageDisk *imagedisk(int drive) {
    if (drive < 0 || drive > 25)
        return nullptr;
    const Disk &disk = disks().disk[drive];
    return disk.present && disk.image && !disk.image->fats.empty() ? disk.image.get() : nullptr;
}

const Fat *inserted(int drive) {
    ImageDisk *d = imagedisk(drive);
    return d ? d->fats[d->in].get() : nullptr;
}

bool imagematch(const std::string &dir, const std::string &name, std::string &found) {
    FatEntry d;
    std::shared_ptr<const Fat> fat;
    if (!walk(dir, d, &fat) || !d.dir())
        return false;
    std::vector<FatEntry> entries;
    fat->list(Fat::into(d), entries);
    for (auto &e : entries)
        if (!(e.attr & 0x08) && e.name != "." && e.name != ".." &&
            samename(e.name.c_str(), name.c_str())) {
            found = e.name;
            return true;
        }
    return false;
}

Entry imageexamine(const std::string &host) {
    FatEntry e;
    return walk(host, e) ? entryof(e) : Entry{};
}

bool imagelist(const std::string &host, std::vector<std::string> &names) {
    FatEntry d;
    std::shared_ptr<const Fat> fat;
    if (!walk(host, d, &fat) || !d.dir())
        return false;
    std::vector<FatEntry> entries;
    fat->list(Fat::into(d), entries);
    for (auto &e : entries)
        if (!(e.attr & 0x08) && e.name != "." && e.name != "..")
            names.push_back(e.name);
    return true;
}

bool disklabel(int drive, std::string &name, Entry &e) {
    const Fat *fat = inserted(drive);
    FatEntry f;
    if (!fat) { // a directory disk: the label its mount line gave it, if any
        const Disk &d = disks().disk[drive];
        if (d.label.empty())
            return false;
        name = d.label.size() > 8 ? d.label.substr(0, 8) + "." + d.label.substr(8) : d.label;
        e = examine(d.root);
        e.attr = 0x08;
        e.stamp = packtime(e.mtime);
    } else if (fat->label(f)) {
        name = f.name;
        e = entryof(f);
    } else {
        return false;
    }
    e.regular = e.dir = false;
    e.size = 0;
    return true;
}

Err imageopen(const std::string &host, int &fd) {
    OpenImage o;
    if (!walk(host, o.entry, &o.fat))
        return nofile;
    if (o.entry.dir())
        return denied;
    o.fat->chain(o.entry.cluster, o.entry.size, o.chain); // a broken one reads as far as it goes
    static int serial = firstfd;
    while (opened().count(serial))
        serial = serial == INT32_MAX ? firstfd : serial + 1;
    fd = serial;
    opened()[fd] = std::move(o);
    return noerror;
}

bool imagefd(int fd) {
    return fd >= firstfd && opened().count(fd);
}

long imageread(int fd, uint8_t *buf, size_t n, Err &code) {
    OpenImage &o = opened().at(fd);
    long got = o.fat->read(o.chain, o.entry.size, o.pos, buf, n);
    if (got < 0) {
        code = readfault;
        return -1;
    }
    o.pos += (uint64_t)got;
    return got;
}

Err imageseek(int fd, int64_t offset, int whence, int64_t &pos) {
    OpenImage &o = opened().at(fd);
    int64_t base = whence == 0 ? 0 : whence == 1 ? (int64_t)o.pos : (int64_t)o.entry.size;
    if (base + offset < 0)
        return seekerror;
    o.pos = (uint64_t)(base + offset);
    pos = (int64_t)o.pos;
    return noerror;
}

Entry imagedescribe(int fd) {
    return entryof(opened().at(fd).entry);
}

void imageclose(int fd) {
    opened().erase(fd);
}

int imageprogram(const std::string &host, std::vector<uint8_t> &image, int &err) {
    int fd = -1;
    Err opening = imageopen(host, fd);
    if (opening) {
        err = opening == nofile ? enoent : eacces; // the runtime's numbers for a spawn
        return -1;
    }
    image.resize(0x100001); // more than memory holds is refused without reading it all
    Err fault;
    long n = imageread(fd, image.data(), image.size(), fault);
    imageclose(fd);
    image.resize(n < 0 ? 0 : (size_t)n);
    bool elf = n >= 4 && image[0] == 0x7F && image[1] == 'E' && image[2] == 'L' && image[3] == 'F';
    bool script = n >= 2 && image[0] == '#' && image[1] == '!';
    if (n < 0 || elf || script) {
        err = eacces; // a host program runs from a host file only
        return -1;
    }
    return 1;
}

void swapimages() {
    for (int drive = 0; drive < 26; drive++) {
        ImageDisk *d = imagedisk(drive);
        if (d && d->fats.size() > 1) {
            d->in = (d->in + 1) % d->fats.size();
            d->changed = true;
        }
    }
}

} // namespace dos::host
