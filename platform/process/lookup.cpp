// DOS's program lookup: the name's own directory, then PATH for a bare name; in each
// directory NAME (with an extension only that), NAME.COM, NAME.EXE; the first regular file
// wins, and a directory that cannot be reached is passed over.

#include "dos.h"
#include "files/disks.h"
#include "helpers.h"
#include "process/program.h"
#include "settings.h"

#include <cstring>
#include <set>

namespace dos::host {

// The directories a lookup has searched in vain, by disk and host path.
using Searched = std::set<std::pair<int, std::string>>;

// Tries the candidates in directory dir (a DOS path), reading it once for all of them; false
// when dir cannot be reached, holds none of them or was searched before.
static bool search(const std::string &dir, const std::vector<std::string> &names,
                   Searched &searched, Program &out) {
    Resolved d;
    if (resolve(dir.c_str(), d) != 0 || !isdirectory(d.host))
        return false;
    if (!searched.insert({d.drive, d.host}).second)
        return false;
    Directory entries(d);
    for (auto &name : names) {
        Resolved f;
        if (entries.resolve(name, f) == 0 && isfile(f.host)) {
            out.dos = upper(dospath(f.drive, f.parts));
            out.host = f.host;
            return true;
        }
    }
    return false;
}

// A PATH entry as a directory to resolve: an entry empty after its drive is that disk's root.
static std::string entrydir(const std::string &entry) {
    bool drive = entry.size() >= 2 && entry[1] == ':';
    std::string rest = drive ? entry.substr(2) : entry;
    return (drive ? entry.substr(0, 2) : "") + (rest.empty() ? "\\" : rest);
}

int lookup(const char *name, Program &out) {
    const char *file = name;
    for (const char *p = name; *p; p++)
        if (*p == '\\' || *p == '/' || (p == name + 1 && *p == ':'))
            file = p + 1;
    const char *dot = std::strrchr(file, '.');
    // No base name, a wildcard, or ".." (always a directory) names no program.
    if (*file == '\0' || dot == file || std::strpbrk(file, "*?") || std::strcmp(file, "..") == 0)
        return enoent;
    std::string base(file);
    std::vector<std::string> names{base};
    if (!dot)
        names = {base, base + ".COM", base + ".EXE"};

    std::string own(name, file - name); // drive and directory, possibly empty
    bool hasdir = own.size() > (own.size() >= 2 && own[1] == ':' ? 2u : 0u);
    std::string first = own.empty() ? "." : own.back() == ':' ? own + "." : own;
    Searched searched;
    if (search(first, names, searched, out))
        return 0;
    if (hasdir)
        return enoent;
    for (auto &entry : settings().path)
        if (search(entrydir(entry), names, searched, out))
            return 0;
    return enoent;
}

} // namespace dos::host
