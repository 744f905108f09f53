// INT 21h/4Bh AL=0: a child program, looked for at the path given (no search), as DOS's
// exec does; AL=1: the same loaded but not run (loadonly.cpp); AL=3: an overlay, a COM or EXE image
// loaded where the program says. A DOS image runs on this machine with a new PSP and the parent's
// handles; the parent goes on when it ends (4Dh tells how). A host program is started as the
// installer starts one, with the command tail's words as its arguments.

#include "dos.h"
#include "files/disks.h"
#include "helpers.h"
#include "machine/kernel/filecalls.h"
#include "process/program.h"
#include "sys.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dos::machine {

namespace {

Err execerror(int err) {
    switch (err) {
    case enoent:
        return nofile;
    case eacces:
        return denied;
    case enomem:
        return nomemory;
    case enoexec:
        return badformat;
    default:
        return nopath;
    }
}

// The whole file, at most a MiB (an image larger cannot be loaded anyway). One that cannot be
// read whole is refused (5) rather than loaded in part.
Err readimage(const std::string &host, std::vector<uint8_t> &img) {
    int fd;
    while ((fd = sys::open(host.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (fd < 0)
        return errno == EACCES ? denied : nofile;
    struct stat st {};
    bool statted = sys::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        sys::close(fd);
        return statted ? nofile : denied;
    }
    img.resize(st.st_size > 0x100000 ? 0x100001 : (size_t)st.st_size);
    size_t got = 0;
    while (got < img.size()) {
        ssize_t n = sys::read(fd, img.data() + got, img.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            sys::close(fd);
            return denied;
        }
        if (n == 0)
            break;
        got += (size_t)n;
    }
    sys::close(fd);
    img.resize(got);
    return noerror;
}

bool hostimage(const std::vector<uint8_t> &img) {
    return (img.size() >= 4 && img[0] == 0x7F && img[1] == 'E' && img[2] == 'L' && img[3] == 'F') ||
           (img.size() >= 2 && img[0] == '#' && img[1] == '!');
}

// The environment strings of the block at seg, each with its NUL; false when it has no end
// within 32 KiB.
bool envstrings(const Memory &m, uint16_t seg, std::string &out) {
    uint32_t at = Memory::lin(seg, 0);
    out.clear();
    if (m.rd8(at) == 0)
        return true;
    for (uint32_t i = 0; i < 0x8000 && at + i + 1 < Memory::size; i++) {
        if (m.rd8(at + i) == 0 && m.rd8(at + i + 1) == 0) {
            out.assign((const char *)m.base + at, i + 1);
            return true;
        }
    }
    return false;
}

Call hostchild(Core &c, const host::Program &prog, const std::string &given,
               const std::string &tail) {
    Regs &r = c.m.r;
    if (sys::access(prog.host.c_str(), X_OK) != 0) {
        return fail(c.m, denied);
    }
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = tail.find_first_not_of(" \t", at)) != std::string::npos) {
        size_t end = tail.find_first_of(" \t", at);
        words.push_back(tail.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    std::vector<const char *> argv{given.c_str()};
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    c.keys.reset(); // the host program gets the terminal as the installer found it
    int status = host::runhost(prog, argv);
    c.keys.emplace();
    if (status == -1) {
        return fail(c.m, execerror(errnum));
    }
    c.childstatus = (uint16_t)status;
    r.ok();
    return Call::served;
}

} // namespace

Call exec(Core &c) {
    Regs &r = c.m.r;
    Memory &m = c.m.mem;
    if (r.al() > 1 && r.al() != 3) {
        return fail(c.m, badfunction);
    }
    std::string given;
    uint32_t block = Memory::lin(r.es, r.bx);
    if (!m.asciiz(Memory::lin(r.ds, r.dx), 127, given)) {
        return fail(c.m, nopath);
    }
    if (!m.span(block, r.al() == 1 ? 0x16 : 14)) {
        c.m.why = "parameter block running off the end of memory (21h/AH=4Bh)";
        return Call::fault;
    }
    uint32_t tailat = Memory::lin(m.rd16(block + 4), m.rd16(block + 2));
    if (r.al() != 3 && !m.span(tailat, 128)) {
        c.m.why = "command tail running off the end of memory (21h/AH=4Bh)";
        return Call::fault;
    }
    std::string tail;
    if (r.al() != 3)
        tail.assign((const char *)m.base + tailat + 1, m.rd8(tailat) > 126 ? 126 : m.rd8(tailat));

    host::Resolved res;
    if (int err = host::resolve(given.c_str(), res)) { // a DOS error, not an errnum
        Target t; // a directory on the way that is not there: 3, as for every call
        return fail(c.m, locate(given, Want::existing, t) == nopath ? nopath : Err((uint16_t)err));
    }
    std::vector<uint8_t> img;
    if (Err err = readimage(res.host, img)) {
        return fail(c.m, err);
    }
    if (r.al() == 3) {
        r.ax = 0;
        if (Err err = overlay(m, img.data(), img.size(), m.rd16(block), m.rd16(block + 2)))
            fail(c.m, err);
        else
            r.ok();
        return Call::served;
    }
    host::Program prog{host::upper(host::dospath(res.drive, res.parts)), res.host};
    if (hostimage(img))
        return r.al() == 1 ? fail(c.m, badformat) : hostchild(c, prog, given, tail);

    Start s{prog.dos, tail, "", c.m.psp};
    uint16_t envseg = m.rd16(block);
    if (!envstrings(m, envseg ? envseg : m.rd16(Memory::lin(c.m.psp, 0x2C)), s.env)) {
        return fail(c.m, badenv);
    }
    Entry e;
    if (Err err = load(c.m, img.data(), img.size(), s, e)) {
        return fail(c.m, err);
    }
    for (uint32_t i = 0; i < 2; i++) {
        uint32_t fcb = Memory::lin(m.rd16(block + 8 + i * 4), m.rd16(block + 6 + i * 4));
        if (m.span(fcb, 16))
            std::copy(m.base + fcb, m.base + fcb + 16, m.base + Memory::lin(e.psp, 0x5C + i * 16));
    }
    inherithandles(c.m, c.m.psp, e.psp);
    if (r.al() == 1)
        return loadonly(c, e, block);
    r.ok();
    c.parents.push_back(Frame{r, c.m.dta, e.psp});
    enter(c, e);
    return Call::served;
}

} // namespace dos::machine
