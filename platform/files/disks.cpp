// DOS disks on host directories: path resolution, the current disk and directories, and the
// disk and directory operations of dos.h.

#include "files/disks.h"
#include "dos.h"
#include "doserr.h"
#include "files/image.h"
#include "helpers.h"
#include "sys.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dos {
namespace host {

Disks &disks() {
    static Disks d;
    return d;
}

std::vector<Disks> &waiting() {
    static std::vector<Disks> w;
    return w;
}

static bool separator(char c) {
    return c == '\\' || c == '/';
}

static std::string join(const std::string &root, const std::vector<std::string> &parts) {
    std::string p = root;
    for (auto &part : parts)
        p += (p.empty() || p.back() != '/' ? "/" : "") + part;
    return p;
}

// Takes entry as the spelling of name when it matches without regard to case and comes before
// the one found so far in byte order.
static bool consider(const char *entry, const std::string &name, std::string &found, bool &any) {
    if (samename(entry, name.c_str()) && (!any || found.compare(entry) > 0)) {
        found = entry;
        any = true;
        return true;
    }
    return false;
}

// Whether a directory entry of this type may be a link (a type unknown to the file system
// may be anything).
static bool maylink(unsigned char type) {
    return type == DT_LNK || type == DT_UNKNOWN;
}

// The host spelling of name in directory dir: the exact one if it exists, else the first
// (in byte order) of the entries that match it without regard to case; link tells whether
// it may be a link.
static bool match(const std::string &dir, const std::string &name, std::string &found, bool &link) {
    link = false;
    if (imagepath(dir))
        return imagematch(dir, name, found);
    struct stat st;
    if (sys::lstat((dir + "/" + name).c_str(), &st) == 0) {
        found = name;
        link = S_ISLNK(st.st_mode);
        return true;
    }
    DIR *d = sys::opendir(dir.c_str());
    if (!d)
        return false;
    bool any = false;
    while (struct dirent *e = sys::readdir(d))
        if (consider(e->d_name, name, found, any))
            link = maylink(e->d_type);
    sys::closedir(d);
    return any;
}

// Whether real, a canonical host path, is root or lies below it.
static bool within(const std::string &root, const char *real) {
    size_t n = root.size();
    return root == "/" ||
           (std::strncmp(real, root.c_str(), n) == 0 && (real[n] == '\0' || real[n] == '/'));
}

// Whether host (or, when it does not exist, its directory) really lies within root, links
// followed. Only a path through a link can leave the disk: its components are the host's
// names below root, never "..", and root is canonical.
static bool inside(const std::string &root, const std::string &host, bool exists) {
    std::string probe = exists ? host : host.substr(0, std::max<size_t>(host.rfind('/'), 1));
    char real[PATH_MAX];
    return sys::realpath(probe.c_str(), real) && within(root, real);
}

static std::vector<std::string> split(const char *p) {
    std::vector<std::string> names;
    std::string name;
    for (;; p++) {
        if (*p == '\0' || separator(*p)) {
            if (!name.empty())
                names.push_back(name);
            name.clear();
            if (*p == '\0')
                break;
        } else {
            name += *p;
        }
    }
    return names;
}

int resolve(const char *path, Resolved &out, Last last) {
    Disks &d = disks();
    int drive = d.current;
    if (path[0] != '\0' && path[1] == ':') {
        drive = fold(path[0]) - 'A';
        if (drive < 0 || drive > 25)
            return enoent;
        path += 2;
    }
    const Disk &disk = d.disk[drive];
    if (!disk.present)
        return enoent;
    bool fromroot = separator(path[0]);
    std::vector<std::string> parts = fromroot ? std::vector<std::string>{} : disk.cwd;
    std::vector<std::string> names = split(path);
    bool exists = true;
    bool links = !fromroot && disk.cwd != disk.plaincwd;
    for (size_t i = 0; i < names.size(); i++) {
        const std::string &name = names[i];
        if (name == ".")
            continue;
        if (name == "..") {
            if (parts.empty())
                return enoent;
            parts.pop_back();
            continue;
        }
        std::string dir = join(disk.root, parts);
        std::string found;
        bool final = i + 1 == names.size();
        bool link = false;
        if (!match(dir, name, found, link)) {
            if (!final || last != Last::maybenew)
                return enoent;
            found = name;
            exists = false;
        } else if (!final && !isdirectory(dir + "/" + found)) {
            return enoent;
        }
        links = links || link;
        parts.push_back(found);
    }
    std::string host = join(disk.root, parts);
    if (links && !inside(disk.root, host, exists))
        return enoent;
    out.drive = drive;
    out.parts = parts;
    out.host = host;
    out.links = links;
    return 0;
}

Directory::Directory(const Resolved &resolved) : dir(resolved) {
    if (imagepath(dir.host))
        return; // resolved name by name, as a directory that cannot be read
    DIR *d = sys::opendir(dir.host.c_str());
    if (!d)
        return;
    listed = true;
    while (struct dirent *e = sys::readdir(d)) {
        names.emplace_back(e->d_name);
        types.push_back(e->d_type);
    }
    sys::closedir(d);
}

int Directory::resolve(const std::string &name, Resolved &out) const {
    std::string found;
    bool any = false, link = false;
    if (!listed) {
        any = match(dir.host, name, found, link); // a directory that can be searched, not read
    } else {
        auto exact = std::find(names.begin(), names.end(), name);
        if (exact != names.end()) {
            found = name;
            any = true;
            link = maylink(types[exact - names.begin()]);
        } else {
            for (size_t i = 0; i < names.size(); i++)
                if (consider(names[i].c_str(), name, found, any))
                    link = maylink(types[i]);
        }
    }
    if (!any)
        return enoent;
    const std::string &root = disks().disk[dir.drive].root;
    Resolved r = dir;
    r.parts.push_back(found);
    r.host = join(root, r.parts);
    r.links = dir.links || link;
    if (r.links && !inside(root, r.host, true))
        return enoent;
    out = std::move(r);
    return 0;
}

bool contains(int drive, const std::string &host) {
    if (imagepath(host))
        return true; // an image holds no links
    return inside(disks().disk[drive].root, host, true);
}

bool readonlydisk(int drive) {
    return drive >= 0 && drive < 26 && disks().disk[drive].readonly;
}

int writable(const Resolved &r) {
    struct stat st;
    if (readonlydisk(r.drive))
        return eacces;
    return sys::lstat(r.host.c_str(), &st) == 0 && (st.st_mode & 0222) == 0 ? eacces : 0;
}

std::string dospath(int drive, const std::vector<std::string> &parts) {
    std::string p(1, (char)('A' + drive));
    p += ":\\";
    for (size_t i = 0; i < parts.size(); i++)
        p += (i ? "\\" : "") + parts[i];
    return p;
}

// The disk (the deepest, where disks nest) whose host directory holds hostdir, and the
// components below it; -1 when it lies on none.
static int locate(const std::string &hostdir, std::vector<std::string> &parts) {
    char real[PATH_MAX];
    if (!sys::realpath(hostdir.c_str(), real))
        return -1;
    int best = -1;
    size_t bestlen = 0;
    Disks &d = disks();
    for (int i = 0; i < 26; i++) {
        const std::string &root = d.disk[i].root;
        if (!d.disk[i].present || d.disk[i].image || !within(root, real))
            continue;
        if (best < 0 || root.size() > bestlen) {
            best = i;
            bestlen = root.size();
        }
    }
    if (best < 0)
        return -1;
    const std::string &root = d.disk[best].root;
    parts = split(real + (root == "/" ? 0 : root.size()));
    return best;
}

std::string fromhost(const std::string &hostdir) {
    std::vector<std::string> parts;
    int drive = locate(hostdir, parts);
    return drive < 0 ? "" : dospath(drive, parts);
}

bool start(const std::string &hostdir) {
    std::vector<std::string> parts;
    int drive = locate(hostdir, parts);
    if (drive < 0)
        return false;
    disks().current = drive;
    disks().disk[drive].cwd = parts;
    disks().disk[drive].plaincwd = parts; // from the canonical path
    return true;
}

} // namespace host

using host::disks;

char *getcwd(char *buf, int len) {
    host::Disks &d = disks();
    host::Resolved r;
    int err = host::resolve(".", r);
    if (err == 0 && !host::isdirectory(r.host))
        err = enoent;
    std::string p = host::dospath(d.current, d.disk[d.current].cwd);
    if (err == 0 && (int)p.size() + 1 > len)
        err = erange;
    if (err) {
        errnum = err;
        return nullptr;
    }
    std::memcpy(buf, p.c_str(), p.size() + 1);
    return buf;
}

int getdisk() {
    return disks().current;
}

int setdisk(int drive) {
    host::Disks &d = disks();
    if (drive >= 0 && drive <= 25 && d.disk[drive].present)
        d.current = drive;
    int last = 0;
    for (int i = 0; i < 26; i++)
        if (d.disk[i].present)
            last = i + 1;
    return last;
}

int chdir(const char *path) {
    host::Resolved r;
    int err = host::resolve(path, r);
    if (err == 0 && !host::isdirectory(r.host))
        err = enoent;
    if (err) {
        errnum = err;
        return -1;
    }
    host::Disk &disk = disks().disk[r.drive];
    disk.cwd = r.parts;
    if (!r.links)
        disk.plaincwd = r.parts;
    return 0;
}

int remove(const char *path) {
    host::Resolved r;
    int err = host::resolve(path, r);
    struct stat st;
    if (err == 0 && host::imagepath(r.host))
        err = eacces;
    else if (err == 0 && sys::lstat(r.host.c_str(), &st) != 0)
        err = host::crterrno(errno);
    else if (err == 0 && S_ISDIR(st.st_mode))
        err = eacces;
    else if (err == 0)
        err = host::writable(r);
    if (err == 0 && sys::unlink(r.host.c_str()) != 0)
        err = host::crterrno(errno);
    if (err) {
        errnum = err;
        return -1;
    }
    return 0;
}

} // namespace dos
