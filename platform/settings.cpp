// The platform's settings: DOSDRIVES, DOSSPEAKER and PATH, read once at start.

#include "settings.h"
#include "files/disks.h"
#include "files/image.h"
#include "helpers.h"
#include "mounts.h"
#include "screen/diskswap.h"
#include "sys.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace dos::host {

Settings &settings() {
    static Settings s;
    return s;
}

static std::string canonical(const std::string &dir) {
    char real[PATH_MAX];
    struct stat st;
    if (!sys::realpath(dir.c_str(), real) || sys::stat(real, &st) != 0 || !S_ISDIR(st.st_mode))
        return "";
    return real;
}

// A host directory named in a setting; a relative one is taken from base.
static std::string under(const std::string &base, const std::string &dir) {
    return !dir.empty() && dir[0] != '/' ? base + "/" + dir : dir;
}

// Whether a named host path is a regular file, which a disk takes as a floppy image.
static bool imagefile(const std::string &path) {
    struct stat st;
    return sys::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Inserts the image file at path into disk letter as its next image (the first one
// inserted); "" or what is wrong with it.
static std::string addimage(Disk &disk, char letter, const std::string &path) {
    std::shared_ptr<const Fat> fat;
    std::string why = readimage(path, fat);
    if (!why.empty())
        return path + " " + why;
    if (!disk.present) {
        disk = Disk{true, imageroot(letter - 'A'), {}, true};
        disk.image = std::make_shared<ImageDisk>();
    }
    disk.image->files.push_back(path);
    disk.image->fats.push_back(fat);
    if (disk.image->fats.size() == 2)
        watchswaps(); // there is something to swap to
    return "";
}

static std::string adddisk(const std::string &entry, const std::string &base) {
    Disks &d = disks();
    char letter = entry.empty() ? 0 : entry[0];
    if (letter >= 'a' && letter <= 'z')
        letter = (char)(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z' || entry.size() < 3 || entry[1] != '=')
        return "DOSDRIVES: '" + entry + "' is not of the form L=/host/dir or @FILE";
    Disk &disk = d.disk[letter - 'A'];
    std::string path = under(base, entry.substr(2));
    bool image = imagefile(path);
    if (disk.present && !(image && disk.image))
        return "DOSDRIVES: disk " + std::string(1, letter) + " is given twice";
    if (image) {
        std::string err = addimage(disk, letter, path);
        return err.empty() ? "" : "DOSDRIVES: " + err;
    }
    std::string root = canonical(under(base, entry.substr(2)));
    if (root.empty())
        return "DOSDRIVES: " + entry.substr(2) + " is not a directory";
    disk.present = true;
    disk.root = root;
    return "";
}

// The disks of a DOSBox configuration file's mount lines, but for the letters of L=/dir
// entries (given), which win over the file's. mounts holds those of the files before.
static std::string addfile(const std::string &file, const std::string &base, const bool given[26],
                           std::vector<Mount> &mounts, std::string &startat) {
    size_t first = mounts.size();
    std::string err = readmounts(file, base, mounts, &startat);
    if (!err.empty())
        return "DOSDRIVES: " + err;
    for (size_t i = first; i < mounts.size(); i++) {
        const Mount &m = mounts[i];
        Disk &disk = disks().disk[m.letter - 'A'];
        if (given[m.letter - 'A'])
            continue;
        std::string at =
            "DOSDRIVES: " + file + ":" + std::to_string(m.line) + ": '" + m.text + "': ";
        if (disk.present)
            return at + "disk " + std::string(1, m.letter) + " is mounted twice";
        for (auto &image : m.images) {
            std::string why = addimage(disk, m.letter, under(base, image));
            if (!why.empty())
                return at + why;
        }
        if (!m.images.empty())
            continue;
        std::string root = canonical(under(base, m.dir));
        if (root.empty())
            return at + m.dir + " is not a directory";
        disk = Disk{true, root, {}, m.readonly};
        disk.label = upper(m.label.substr(0, 11)); // as DOS keeps a label
    }
    return "";
}

// Makes the directory at, a DOS path from a disk's root ("A:\\INST"), current; false when it
// is none.
static bool startin(const std::string &at) {
    Resolved r;
    if (at.size() < 3 || at[1] != ':' || (at[2] != '\\' && at[2] != '/') ||
        resolve(at.c_str(), r) != 0 || !isdirectory(r.host))
        return false;
    disks().current = r.drive;
    disks().disk[r.drive].cwd = r.parts;
    disks().disk[r.drive].plaincwd = r.links ? std::vector<std::string>{} : r.parts;
    return true;
}

// L=/dir entries first, then the @FILE ones, so that the former win whatever their order.
// The run starts at DOSCWD when it is set, else in the host's directory, or where the
// configuration files' own lines go when that lies on no disk.
static std::string setdrives(const char *drives, const std::string &startdir, const char *cwd) {
    std::string startat;
    if (!drives) {
        std::string root = canonical(startdir);
        if (root.empty())
            return "the start directory " + startdir + " cannot be read";
        disks().disk['C' - 'A'] = Disk{true, root, {}, false};
    } else {
        std::vector<std::string> files;
        int count = 0;
        for (auto &entry : fields(drives, ';')) {
            if (entry.empty())
                continue; // a stray or trailing separator
            count++;
            if (entry == "@")
                return "DOSDRIVES: '@' names no file";
            if (entry[0] == '@') {
                files.push_back(entry.substr(1));
                continue;
            }
            std::string err = adddisk(entry, startdir);
            if (!err.empty())
                return err;
        }
        if (count == 0)
            return "DOSDRIVES: no disk given";
        bool given[26];
        for (int i = 0; i < 26; i++)
            given[i] = disks().disk[i].present;
        std::vector<Mount> mounts;
        for (auto &file : files) {
            std::string err = addfile(file, startdir, given, mounts, startat);
            if (!err.empty())
                return err;
        }
    }
    bool placed = start(canonical(startdir));
    if (cwd && !startin(cwd))
        return "DOSCWD: '" + std::string(cwd) + "' is no directory on a disk (X:\\DIR)";
    if (!cwd && !placed && !(startat.empty() ? false : startin(startat)))
        return "DOSDRIVES: the start directory " + startdir + " lies on no disk" +
               (startat.empty() ? "" : " and " + startat + " is no directory on one");
    return "";
}

static std::string setspeaker(const char *value, SpeakerSetting &out) {
    std::string v = value ? value : "auto";
    out = SpeakerSetting{};
    if (v == "auto")
        out.kind = SpeakerSetting::automatic;
    else if (v == "pcspkr")
        out.kind = SpeakerSetting::pcspkr;
    else if (v == "alsa")
        out = SpeakerSetting{SpeakerSetting::alsa, "default"};
    else if (v.rfind("alsa:", 0) == 0 && v.size() > 5)
        out = SpeakerSetting{SpeakerSetting::alsa, v.substr(5)};
    else if (v.rfind("wav:", 0) == 0 && v.size() > 4)
        out = SpeakerSetting{SpeakerSetting::wav, v.substr(4)};
    else if (v == "none")
        out.kind = SpeakerSetting::none;
    else
        return "DOSSPEAKER: '" + v + "' is none of auto, pcspkr, alsa, alsa:DEVICE, wav:FILE, none";
    return "";
}

// A host-style PATH (":"-separated host directories) becomes the DOS paths of those of its
// directories that lie on a disk; a DOS one (";"-separated) is taken as it stands.
static std::vector<std::string> setpath(const std::string &path) {
    std::vector<std::string> out;
    if (!path.empty() && path[0] == '/') {
        for (auto &entry : fields(path, ':')) {
            std::string dos = entry.empty() ? "" : fromhost(entry);
            if (!dos.empty())
                out.push_back(dos);
        }
        return out;
    }
    if (path.empty())
        return out;
    out = fields(path, ';');
    if (out.back().empty())
        out.pop_back(); // "A;B;" ends the list; only an entry between two ";" is empty
    return out;
}

std::string configure(const char *drives, const char *speaker, const char *path,
                      const std::string &startdir, const char *cwd) {
    disks() = Disks{};
    settings() = Settings{};
    std::string err = setdrives(drives, startdir, cwd);
    if (err.empty())
        err = setspeaker(speaker, settings().speaker);
    if (!err.empty())
        return err;
    settings().haspath = path != nullptr;
    if (path)
        settings().path = setpath(path);
    return "";
}

} // namespace dos::host
