// Paths from a DOS program: read through the checked memory, held to 8.3 names, and placed
// on a disk by the platform's resolution (case-insensitive, never leaving the disk).

#include "files/dosfile.h"
#include "machine/kernel/files/filecalls.h"

namespace dos::machine {

bool readpath(Machine &m, uint32_t addr, std::string &text, Err &code) {
    code = noerror;
    if (m.mem.asciiz(addr, 127, text))
        return true;
    if (text.size() > 127) {
        code = nopath; // DOS's own buffer holds no more
        return true;
    }
    m.why = "name outside memory";
    return false;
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
static Err folder(const std::string &text, Target &t) {
    if (host::resolve(text.c_str(), t.r) != 0 || !host::examine(t.r.host).dir)
        return nopath;
    t.exists = true;
    return noerror;
}

// A name as DOS takes it: cut to 8.3, or false when it can be none.
static bool name83(std::string &name) {
    return dots(name) || cut83(name, name);
}

Err locate(const std::string &text, Want want, Target &t) {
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
        return want == Want::existing ? nofile : nopath;
    if (dots(p.last))
        return folder(joined(dir, p.last), t);
    host::Resolved parent;
    if (host::resolve(dir.c_str(), parent) != 0 || !host::examine(parent.host).dir)
        return nopath;
    t.dev = device(p.last);
    if (t.dev != Device::none)
        return noerror;
    if (!name83(p.last))
        return want == Want::existing ? nofile : nopath;
    if (host::resolve(joined(dir, p.last).c_str(), t.r) == 0) {
        t.exists = true;
        return noerror;
    }
    if (want == Want::existing)
        return nofile;
    t.r = parent;
    t.r.parts.push_back(lower(p.last));
    t.r.host = hostentry(parent.host, t.r.parts.back());
    // An entry the resolution would not give (a link out of the disk) is not replaced.
    return host::occupied(t.r.host) ? denied : noerror;
}

bool pathat(Machine &m, uint32_t addr, Want want, Target &t, Err &code) {
    std::string text;
    if (!readpath(m, addr, text, code))
        return false;
    if (!code)
        code = locate(text, want, t);
    return true;
}

bool target(Machine &m, uint32_t addr, Want want, Target &t, Call &c) {
    Err code;
    if (!pathat(m, addr, want, t, code)) {
        c = Call::fault;
        return false;
    }
    if (code)
        c = fail(m, code);
    return !code;
}

std::string hostentry(const std::string &dir, const std::string &name) {
    return dir + (dir.back() == '/' ? "" : "/") + name;
}

} // namespace dos::machine
