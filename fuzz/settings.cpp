// The DOSDRIVES and PATH parsers and the DOSBox configuration reader. Input: a first byte
// whose bit 0 leaves DOSDRIVES unset and bit 1 PATH; then lines: DOSDRIVES, PATH, the start
// directory below the tree (c/Inst when absent), and the rest: the text of the tree's file
// dosbox.conf. In DOSDRIVES, PATH and that file each "@" stands for the tree's host
// directory; in DOSDRIVES a "%" stands for "@", so that "%@/dosbox.conf" names the file.
//
// On success: each disk's root is a canonical directory, one per L=/dir entry given and one
// per letter the @FILE entries' files mount that no such entry gives (C alone, at the start
// directory, when unset); a file's disk is its mount's directory, read-only for a CD-ROM or
// floppy, and refuses to create a file; each mount read is one line of its file and reads the
// same again; the current disk is the deepest that holds the start directory, and its current
// directory is that directory; a DOS PATH stands as given, a host one becomes, in order, the
// DOS paths of exactly those of its entries that lie on a disk. On failure: the message names
// the setting.

#include "settings.h"
#include "check.h"
#include "dos.h"
#include "files/disks.h"
#include "fixture.h"
#include "mounts.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const fx::Tree &tree() {
    static fx::Tree t;
    [[maybe_unused]] static const bool made = [] {
        t.mkdir("c/Inst/Sub");
        t.mkdir("c/Bin");
        t.write("c/Bin/tool.exe", "#!/bin/sh\n");
        t.mkdir("d/App");
        t.mkdir("outside");
        t.link("c/Out", t.at("outside"));
        t.link("c/Inst/Back", "../Bin");
        t.link("d/Loop", "Loop");
        return true;
    }();
    return t;
}

// The fields between separators, empty ones included, read as the standard library reads
// lines: getline drops only the empty field after a last separator, which is put back.
std::vector<std::string> fields(const std::string &text, char sep) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string field; std::getline(in, field, sep);)
        out.push_back(field);
    if (text.empty() || text.back() == sep)
        out.push_back("");
    return out;
}

bool directory(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The present disk whose root holds host with the longest root, or -1.
int deepest(const dos::host::Disks &d, const std::string &host) {
    int best = -1;
    for (int i = 0; i < 26; i++)
        if (d.disk[i].present && fz::within(d.disk[i].root, host) &&
            (best < 0 || d.disk[i].root.size() > d.disk[best].root.size()))
            best = i;
    return best;
}

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

std::string trimmed(const std::string &s) {
    const char *blanks = " \t\r\n\f\v";
    size_t from = s.find_first_not_of(blanks);
    return from == std::string::npos ? "" : s.substr(from, s.find_last_not_of(blanks) + 1 - from);
}

std::string under(const std::string &base, const std::string &path) {
    return !path.empty() && path[0] == '/' ? path : base + "/" + path;
}

// Appends the mounts of a file that gave disks, after those of the files before it: each is
// one of its lines, and that line read again gives the same mount.
void mountsof(const std::string &file, const std::string &start,
              std::vector<dos::host::Mount> &mounts) {
    size_t first = mounts.size();
    fz::require(dos::host::readmounts(file, start, mounts).empty(), "a file read once reads again",
                file);
    std::vector<std::string> lines = fields(slurp(under(start, file)), '\n');
    for (size_t i = first; i < mounts.size(); i++) {
        const dos::host::Mount &m = mounts[i];
        fz::require(m.letter >= 'A' && m.letter <= 'Z', "a mount's letter is a capital", m.text);
        fz::require(m.line >= 1 && m.line <= (int)lines.size() &&
                        trimmed(lines[m.line - 1]) == m.text,
                    "a mount is the text of its line", m.text);
        dos::host::Mount again;
        fz::require(dos::host::mountline(m.text, again) && again.letter == m.letter &&
                        again.dir == m.dir && again.readonly == m.readonly &&
                        again.cdrom == m.cdrom,
                    "a mount's line reads the same again", m.text);
    }
}

// A read-only disk takes no new file.
void checkreadonly(int drive, const std::string &root) {
    std::string path = std::string(1, (char)('A' + drive)) + ":\\FZNEW.TXT";
    dos::errnum = 0;
    dos::ofstream out(path.c_str());
    out.close();
    fz::require(out.fail() && dos::errnum == dos::eacces &&
                    ::access((root + "/FZNEW.TXT").c_str(), F_OK) != 0,
                "a read-only disk refuses a new file", path);
}

void checkentries(const std::string &drives, const std::string &start, int count) {
    const dos::host::Disks &d = dos::host::disks();
    bool given[26] = {};
    std::vector<std::string> files;
    for (auto &entry : fields(drives, ';')) {
        if (entry.empty())
            continue;
        if (entry[0] == '@') {
            files.push_back(entry.substr(1));
            continue;
        }
        char letter = entry[0] >= 'a' && entry[0] <= 'z' ? entry[0] - 'a' + 'A' : entry[0];
        fz::require(letter >= 'A' && letter <= 'Z' && d.disk[letter - 'A'].present &&
                        !d.disk[letter - 'A'].readonly,
                    "each L=/dir entry's disk is present and writable", entry);
        given[letter - 'A'] = true;
    }
    std::vector<dos::host::Mount> mounts;
    for (auto &file : files)
        mountsof(file, start, mounts);
    std::string cds;
    for (auto &m : mounts)
        if (m.cdrom && cds.find(m.letter) == std::string::npos)
            cds += m.letter;
    std::sort(cds.begin(), cds.end());
    fz::require(cds.empty() || cds.back() - cds.front() + 1 == (int)cds.size(),
                "CD-ROM letters adjoin", cds);
    std::map<char, dos::host::Mount> mounted;
    for (auto &m : mounts)
        if (!given[m.letter - 'A'])
            fz::require(mounted.emplace(m.letter, m).second, "no letter is mounted twice", m.text);
    int entries = 0;
    for (bool g : given)
        entries += g;
    fz::require(count == entries + (int)mounted.size(), "one disk a letter given", drives);
    for (auto &[letter, m] : mounted) {
        const dos::host::Disk &disk = d.disk[letter - 'A'];
        fz::require(disk.present && disk.root == fz::real(under(start, m.dir)) &&
                        disk.readonly == m.readonly,
                    "a mount's disk is its directory, read-only as mounted", m.text);
        if (disk.readonly)
            checkreadonly(letter - 'A', disk.root);
    }
}

void checkdisks(const std::optional<std::string> &drives, const std::string &start) {
    const dos::host::Disks &d = dos::host::disks();
    int count = 0;
    for (int i = 0; i < 26; i++) {
        const dos::host::Disk &disk = d.disk[i];
        if (!disk.present)
            continue;
        count++;
        fz::require(!disk.root.empty() && fz::real(disk.root) == disk.root && directory(disk.root),
                    "a disk's root is a canonical directory", disk.root);
        if (i != d.current)
            fz::require(disk.cwd.empty(), "other disks start at their root");
    }
    if (!drives)
        fz::require(count == 1 && d.disk[2].present && d.disk[2].root == fz::real(start),
                    "unset DOSDRIVES: C alone, at the start directory");
    else
        checkentries(*drives, start, count);
    int holding = deepest(d, start);
    if (holding < 0) { // off every disk: the configuration's own drive and cd lines placed it
        fz::require(d.disk[d.current].present, "a start off the disks is on a disk");
        return;
    }
    fz::require(d.current == holding, "the deepest disk holding the start is current");
    std::string cwd = d.disk[d.current].root;
    for (auto &part : d.disk[d.current].cwd)
        cwd += "/" + part;
    fz::require(fz::real(cwd) == fz::real(start), "current directory is the start", cwd);
}

void checkpath(const std::string &path) {
    const dos::host::Disks &d = dos::host::disks();
    const std::vector<std::string> &got = dos::host::settings().path;
    if (path.empty() || path[0] != '/') {
        std::vector<std::string> want =
            path.empty() ? std::vector<std::string>{} : fields(path, ';');
        if (!want.empty() && want.back().empty())
            want.pop_back();
        fz::require(got == want, "a DOS PATH stands as given", path);
        return;
    }
    std::vector<std::string> ondisk;
    for (auto &entry : fields(path, ':'))
        if (!entry.empty() && deepest(d, entry) >= 0)
            ondisk.push_back(fz::real(entry));
    fz::require(got.size() == ondisk.size(), "each host entry on a disk is kept, no other", path);
    for (size_t i = 0; i < got.size(); i++) {
        const std::string &e = got[i];
        fz::require(e.size() >= 3 && e[0] >= 'A' && e[0] <= 'Z' && e.compare(1, 2, ":\\") == 0,
                    "a translated entry is an absolute DOS path", e);
        dos::host::Resolved r;
        fz::require(dos::host::resolve(e.c_str(), r) == 0 && fz::real(r.host) == ondisk[i],
                    "a translated entry names its host directory", e + " for " + ondisk[i]);
    }
}

// "@" as the tree's directory; with at, "%" as "@".
std::string expand(const std::string &text, const std::string &dir, bool at = false) {
    std::string out;
    for (char c : text)
        out += c == '@' ? dir : at && c == '%' ? "@" : std::string(1, c);
    return out;
}

bool named(const std::string &err) {
    for (const char *setting : {"DOSDRIVES: ", "DOSSPEAKER: ", "the start directory "})
        if (err.rfind(setting, 0) == 0)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fx::Tree &t = tree();
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::vector<std::string> lines = fields(text, '\n');
    for (auto &line : lines)
        line = line.substr(0, line.find('\0')); // what the C strings say
    std::optional<std::string> drives, path;
    if (!(data[0] & 1))
        drives = expand(lines[0], t.dir, true);
    if (!(data[0] & 2) && lines.size() > 1)
        path = expand(lines[1], t.dir);
    std::string start = t.at(lines.size() > 2 ? lines[2] : "c/Inst");
    std::string conf;
    for (size_t i = 3; i < lines.size(); i++)
        conf += expand(lines[i], t.dir) + "\n";
    std::ofstream(t.at("dosbox.conf"), std::ios::binary | std::ios::trunc) << conf;

    std::string err = dos::host::configure(drives ? drives->c_str() : nullptr, "none",
                                           path ? path->c_str() : nullptr, start);
    if (!err.empty()) {
        fz::require(named(err), "a setup error names its setting", err);
        return 0;
    }
    checkdisks(drives, start);
    fz::require(dos::host::settings().haspath == path.has_value(), "PATH set or not");
    if (path)
        checkpath(*path);
    return 0;
}
