// Paths from a DOS program: read through the checked memory, held to 8.3 names, and placed
// on a disk by the platform's resolution (case-insensitive, never leaving the disk).

#include "files/dosfile.h"
#include "machine/files.h"

namespace dos::machine {

bool readpath(Machine &m, uint32_t addr, std::string &text, int &code) {
    text.clear();
    code = 0;
    for (uint32_t i = 0; i <= 127; i++) {
        if (!m.mem.span(addr + i, 1)) {
            m.why = "name outside memory";
            return false;
        }
        uint8_t c = m.mem.rd8(addr + i);
        if (c == 0)
            return true;
        text += (char)c;
    }
    code = nopath; // DOS's own buffer holds no more
    return true;
}

static bool dots(const std::string &name) {
    return name == "." || name == "..";
}

// The DOS text of p's directory (drive, root, names), for the platform's resolution.
static std::string dirtext(const Path &p) {
    std::string s;
    if (p.drive >= 0)
        s += (char)('A' + p.drive), s += ':';
    if (p.rooted)
        s += '\\';
    for (size_t i = 0; i < p.dirs.size(); i++)
        s += (i ? "\\" : "") + p.dirs[i];
    return s;
}

static std::string joined(const std::string &dir, const std::string &name) {
    if (dir.empty() || dir.back() == '\\' || dir.back() == ':')
        return dir + name;
    return dir + "\\" + name;
}

// A whole path that names a directory.
static int folder(const std::string &text, Target &t) {
    if (host::resolve(text.c_str(), t.r) != 0 || !host::examine(t.r.host).dir)
        return nopath;
    t.exists = true;
    return 0;
}

// A name as DOS takes it: cut to 8.3, or false when it can be none.
static bool name83(std::string &name) {
    return dots(name) || cut83(name, name);
}

int locate(const std::string &text, Want want, Target &t) {
    t = Target{};
    Path p;
    if (split(text, p) != 0)
        return nopath;
    for (auto &d : p.dirs)
        if (!name83(d))
            return nopath;
    std::string dir = dirtext(p);
    t.last = p.last;
    if (want == Want::folder) {
        if (!p.last.empty() && !name83(p.last))
            return nopath;
        return folder(joined(dir, p.last), t);
    }
    if (want == Want::search)
        return p.last.empty() ? nopath : folder(dir, t);
    if (p.last.empty())
        return want == Want::existing ? notfound : nopath;
    if (dots(p.last))
        return folder(joined(dir, p.last), t);
    host::Resolved parent;
    if (host::resolve(dir.c_str(), parent) != 0 || !host::examine(parent.host).dir)
        return nopath;
    t.dev = device(p.last);
    if (t.dev != Device::none)
        return 0;
    if (!name83(p.last))
        return want == Want::existing ? notfound : nopath;
    if (host::resolve(joined(dir, p.last).c_str(), t.r) == 0) {
        t.exists = true;
        return 0;
    }
    if (want == Want::existing)
        return notfound;
    t.r = parent;
    t.r.parts.push_back(lower(p.last));
    t.r.host = parent.host + (parent.host.back() == '/' ? "" : "/") + t.r.parts.back();
    // An entry the resolution would not give (a link out of the disk) is not replaced.
    return host::occupied(t.r.host) ? denied : 0;
}

bool pathat(Machine &m, uint32_t addr, Want want, Target &t, int &code) {
    std::string text;
    if (!readpath(m, addr, text, code))
        return false;
    if (code == 0)
        code = locate(text, want, t);
    return true;
}

} // namespace dos::machine
