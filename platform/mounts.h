// The mount lines of a DOSBox configuration file (internal to the platform and its tests).
#pragma once

#include <string>
#include <vector>

namespace dos::host {

// One directory mount that DOSBox would carry out.
struct Mount {
    char letter = 0;       // 'A' to 'Z'
    std::string dir;       // the host directory as written, "~" expanded; not yet checked
    bool readonly = false; // -t cdrom or -t floppy
    bool cdrom = false;    // -t cdrom
    std::string label;     // -label's value after the directory, "" without one
    int line = 0;          // in the file, from 1
    std::string text;      // the line as written, without its surrounding blanks
    // An imgmount line's floppy images, in their order ("~" expanded, not yet checked);
    // typed: given -t floppy, else to be taken only for a file of a floppy's size.
    std::vector<std::string> images{};
    bool typed = false;
};

// The directory mount of one line of an [autoexec] section, as DOSBox's own mount command
// reads it; false for any other line (other commands, unmounts, images, a malformed mount).
bool mountline(const std::string &line, Mount &out);

// Whether a file of this many bytes is a floppy's image (160 KiB to 2.88 MiB).
bool floppysize(long long bytes);

// Appends to out the directory mounts of every [autoexec] section of the file, in their
// order, a relative file name taken from the host directory base; out's earlier mounts are
// those of earlier files, as DOSBox runs them before. Returns "" or what is wrong with the
// file.
// start, when given, becomes the DOS directory that the section's later lines make current
// ("a:", "cd \\inst"), or stays as it was when none does.
std::string readmounts(const std::string &file, const std::string &base, std::vector<Mount> &out,
                       std::string *start = nullptr);

} // namespace dos::host
