// DOS disks on host directories, and DOS paths resolved onto them (internal to the platform).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace dos::host {

struct ImageDisk;

struct Disk {
    bool present = false;
    std::string root;             // canonical host directory
    std::vector<std::string> cwd; // current directory, as host-spelled components
    bool readonly = false;        // nothing on it may be created, written or removed
    // The current directory when it was last found to go through no link: while cwd is still
    // that, a path from it needs no check that links keep it on the disk.
    std::vector<std::string> plaincwd{};
    std::shared_ptr<ImageDisk> image{}; // a disk on floppy images (files/image.h), read-only
    // The volume label a directory disk's mount line gave it: DOS's 11 characters at most, in
    // capitals; "" for none.
    std::string label{};
};

struct Disks {
    Disk disk[26];
    int current = 0;
};

Disks &disks();

// What the programs waiting for a child started through the program start will have back
// when it ends, innermost last: the child may not remove or rename their current
// directories meanwhile.
std::vector<Disks> &waiting();

// A DOS path resolved onto the host.
struct Resolved {
    int drive = 0;
    std::vector<std::string> parts; // host-spelled components below the disk's root
    std::string host;               // the host path
    bool links = false;             // whether a component may be a link
};

enum class Last { existing, maybenew };

// Resolves a DOS path: "X:" picks the disk (else the current one), a leading "\" or "/"
// starts at its root (else at its current directory), "." stays, ".." goes up and fails at
// the root, names match host entries without regard to ASCII case. With Last::maybenew the
// final name need not exist yet (it keeps the spelling given). Returns 0 or a DOS error
// number; no result ever lies outside the disk's host directory.
int resolve(const char *path, Resolved &out, Last last = Last::existing);

// A resolved directory whose entries are read once, to resolve several names in it.
class Directory {
  public:
    explicit Directory(const Resolved &dir);

    // Resolves name, an existing one in the directory, exactly as resolve does the last name
    // of a path: 0 or enoent. name is one component, not "." or "..".
    int resolve(const std::string &name, Resolved &out) const;

  private:
    Resolved dir;
    bool listed = false;              // entries could be read
    std::vector<std::string> names;   // the entries
    std::vector<unsigned char> types; // and their types (DT_REG, DT_LNK, ...)
};

// Whether host, an existing entry, really lies on the disk, links followed.
bool contains(int drive, const std::string &host);

// Whether the disk is read-only (a CD-ROM or floppy mount): nothing on it may be created,
// written, renamed or removed, and every attempt is error 5.
bool readonlydisk(int drive);

// 0 when the entry r names may be created, written, renamed or removed; eacces when its disk
// is read-only or it exists without write permission bits (DOS's read-only attribute). The
// platform checks both itself, so that they hold for root too.
int writable(const Resolved &r);

// The DOS text of a disk's directory: "C:\" followed by the components joined by "\".
std::string dospath(int drive, const std::vector<std::string> &parts);

// The DOS path of a host directory that lies on a disk (the deepest), or "" if none.
std::string fromhost(const std::string &hostdir);

// Makes the disk that holds hostdir current, at that directory; false if it lies on none.
bool start(const std::string &hostdir);

} // namespace dos::host
