// 60h, truename: the canonical DOS path of a name, made from its text and the disk's current
// directory as DOS makes it (the names need not exist), never from the host's.

#include "files/disks.h"
#include "machine/kernel/files/filecalls.h"

#include <algorithm>

namespace dos::machine {

namespace {

// A name as truename shows it: cut to 8.3 in capitals, wildcards spelled as ?; false when it
// can be no name.
bool canonical(const std::string &name, std::string &out) {
    if (name.find_first_of("*?") == std::string::npos) {
        if (!cut83(name, out))
            return false;
        out = upper(out);
        return true;
    }
    char tmpl[11];
    if (!pattern(name, tmpl))
        return false;
    std::string base(tmpl, 8), ext(tmpl + 8, 3);
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    out = base + (ext.empty() ? "" : "." + ext);
    return true;
}

// The canonical text of the path, or the DOS error: 3 for a malformed path, a disk that is
// none or a way above the root, 2 for a name that can be none or a drive alone.
Err canon(const std::string &text, std::string &out) {
    Path p;
    if (text.empty() || split(text, p) != 0)
        return nopath;
    int drive = p.drive >= 0 ? p.drive : host::disks().current;
    if (drive >= 26 || !host::disks().disk[drive].present)
        return nopath;
    std::string root = std::string(1, (char)('A' + drive)) + ":";
    if (device(p.last) != Device::none) {
        std::string base = upper(p.last.substr(0, p.last.find('.')));
        out = root + "/" + base;
        return noerror;
    }
    if (p.dirs.empty() && !p.rooted && p.last.empty())
        return nofile;
    std::vector<std::string> parts;
    if (!p.rooted)
        for (const std::string &d : host::disks().disk[drive].cwd)
            parts.push_back(upper(d));
    std::vector<std::string> names = p.dirs;
    if (!p.last.empty())
        names.push_back(p.last);
    for (const std::string &n : names) {
        if (n == ".")
            continue;
        if (n == "..") {
            if (parts.empty())
                return nopath;
            parts.pop_back();
            continue;
        }
        std::string c;
        if (!canonical(n, c))
            return nofile;
        parts.push_back(c);
    }
    out = root + "\\";
    for (size_t i = 0; i < parts.size(); i++)
        out += (i ? "\\" : "") + parts[i];
    return out.size() > 127 ? nopath : noerror;
}

} // namespace

Call truename(Machine &m) {
    std::string text, out;
    Err code;
    if (!readpath(m, Memory::lin(m.r.ds, m.r.si), text, code))
        return Call::fault;
    if (!code)
        code = canon(text, out);
    if (code)
        return fail(m, code);
    uint8_t *to = m.mem.at(Memory::lin(m.r.es, m.r.di), (uint32_t)out.size() + 1);
    if (!to)
        return fault(m, "buffer outside memory");
    std::copy(out.begin(), out.end(), to);
    to[out.size()] = 0;
    return done(m);
}

} // namespace dos::machine
