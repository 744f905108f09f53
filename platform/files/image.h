// Disks on floppy images (internal to the platform): a second kind of disk behind the same
// calls as a host directory. Its entries have host paths of their own that begin with a NUL
// byte, so that a host call that is handed one by mistake sees an empty path and fails; the
// file calls of dosfile.h and the lookups of disks.h and helpers.h take them here instead.
// Everything on an image disk is read only.
#pragma once

#include "files/dosfile.h"
#include "files/fat.h"

#include <memory>
#include <string>
#include <vector>

namespace dos::host {

// The images of one drive, each read whole when the disk is set up; one is inserted.
struct ImageDisk {
    std::vector<std::string> files;
    std::vector<std::shared_ptr<const Fat>> fats;
    size_t in = 0;
    bool changed = false; // swapped since the BIOS was last asked (INT 13h AH=16h)
};

// Reads the image file at path (a regular file, opened read-only): "" or what is wrong.
std::string readimage(const std::string &path, std::shared_ptr<const Fat> &out);

// The host path of an image disk's root.
std::string imageroot(int drive);
// Whether host is the path of an entry on an image disk.
bool imagepath(const std::string &host);
// The file system inserted in drive, or nullptr when drive is no image disk.
const Fat *inserted(int drive);
ImageDisk *imagedisk(int drive);

// The spelling on the image of name in the directory dir, matched without regard to case.
bool imagematch(const std::string &dir, const std::string &name, std::string &found);
Entry imageexamine(const std::string &host);
bool imagelist(const std::string &host, std::vector<std::string> &names);
// The volume label of drive as find reports it ("LABELNAM.E"): its inserted image's, or the
// one a directory disk's mount line gave it; false for none.
bool disklabel(int drive, std::string &name, Entry &e);

// Open files: their descriptors lie above any the host gives, and each keeps the image it
// was opened on, so that it stays readable when another is inserted.
Err imageopen(const std::string &host, int &fd);
bool imagefd(int fd);
long imageread(int fd, uint8_t *buf, size_t n, Err &code);
Err imageseek(int fd, int64_t offset, int whence, int64_t &pos);
Entry imagedescribe(int fd);
void imageclose(int fd);

// A program on an image: 1 with its bytes (a DOS program), or -1 with err set; a host
// program cannot be started from an image, which holds no host file (5).
int imageprogram(const std::string &host, std::vector<uint8_t> &image, int &err);

// Inserts the next image (after the last, the first again) in every drive that has more
// than one.
void swapimages();

} // namespace dos::host
