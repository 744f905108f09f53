// The DOS machine's path-taking file services on a tree of disks whose links point into,
// across and out of them (and a FIFO, which must never be waited on), the disks made afresh
// for each input. Input: lines, each one call:
// its first byte the call (low 4 bits; bit 7 puts the name at the very end of memory with no
// NUL after it), its second byte AL or CX, the rest the name (for rename: the old name, a
// tab, the new one).
//
// Each call is served or ends the program (then only for a name off the end of memory, with
// a reason); a failing one reports a code of DOS's for these calls; a handle it gives is a
// device or a file inside a disk; a name find gives is an 8.3 name in capitals. Afterwards
// nothing outside the disks has changed, the tree holds nothing new beside them, every
// disk's current directory lies on it, and the program's end closes every file.

#include "check.h"
#include "files/disks.h"
#include "fixture.h"
#include "machine/console.h"
#include "machine/kernel/calls.h"
#include "machine/kernel/core.h"
#include "machine/kernel/files/handles.h"
#include "machine/kernel/files/names83.h"
#include "machine/services.h"
#include "settings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using dos::machine::Call;
using dos::machine::Machine;
using dos::machine::Memory;

namespace {

// The console of this target: what the services write to it is kept for nothing but to be
// written; its input is always at its end.
struct Quiet : dos::machine::ConsoleOverride {
    Quiet() {
        calls.conwrite = [](Machine &, const uint8_t *, size_t) {};
        calls.stdinread = [](Machine &, uint8_t *, size_t) -> size_t { return 0; };
    }
};

constexpr uint16_t psp = 0x1000;
constexpr uint16_t names = 0x2000;

const fx::Tree &tree() {
    static fx::Tree t;
    [[maybe_unused]] static const bool made = [] {
        t.mkdir("outside/dir");
        t.write("outside/secret", "");
        return true;
    }();
    return t;
}

// Disks C (c/) and D (d/), made again from nothing.
void makedisks(const fx::Tree &t) {
    std::error_code ec;
    for (const char *disk : {"c", "d"})
        fs::remove_all(t.at(disk), ec); // read-only files go too: their directories are not
    t.mkdir("c/Work/Sub");
    t.write("c/Work/File.txt", "");
    t.write("c/Work/ro.txt", "", 0444);
    t.write("c/Work/long name.txt", "");
    t.fifo("c/Work/pipe");
    t.mkdir("d/Tools");
    t.write("d/Tools/Tool.exe", "");
    t.link("c/Out", t.at("outside"));
    t.link("c/Work/secret", t.at("outside/secret"));
    t.link("c/Work/dangling", t.at("outside/new"));
    t.link("c/Up", "..");
    t.link("d/ToC", t.at("c"));
    std::string drives = "C=" + t.at("c") + ";D=" + t.at("d");
    std::string err = dos::host::configure(drives.c_str(), "none", nullptr, t.at("c/Work"));
    fz::require(err.empty(), "configure", err);
}

// Every entry under dir: its kind, mode and contents, by path.
std::map<std::string, std::string> snapshot(const std::string &dir) {
    std::map<std::string, std::string> snap;
    std::error_code ec;
    for (auto &e : fs::recursive_directory_iterator(dir, ec)) {
        struct stat st;
        ::lstat(e.path().c_str(), &st);
        std::ostringstream v;
        v << st.st_mode << ":" << st.st_mtime << ":";
        if (S_ISREG(st.st_mode))
            v << std::ifstream(e.path()).rdbuf();
        snap[e.path().string()] = v.str();
    }
    return snap;
}

bool doscode(uint16_t ax) {
    static const uint16_t codes[] = {1, 2, 3, 4, 5, 6, 0x0C, 0x0F, 0x10, 0x11, 0x12, 0x50};
    return std::find(std::begin(codes), std::end(codes), ax) != std::end(codes);
}

// The host file behind a handle's descriptor lies on a disk.
void checkhandle(Machine &m, uint16_t h, const std::string &what) {
    int index = dos::machine::sftof(m, h);
    fz::require(index >= 0, "a handle given is open", what);
    const dos::machine::Open &o = dos::machine::sft(index);
    if (o.kind != dos::machine::Open::file)
        return;
    std::string fd = "/proc/self/fd/" + std::to_string(o.fd);
    std::string file = fz::real(fd);
    const dos::host::Disks &d = dos::host::disks();
    bool on = fz::within(d.disk[2].root, file) || fz::within(d.disk[3].root, file);
    fz::require(on, "a file opened lies on a disk", what + " -> " + file);
}

struct Run {
    Quiet console;
    std::vector<uint8_t> ram = std::vector<uint8_t>(Memory::size);
    dos::machine::FileTable files;
    dos::machine::Core core;
    Machine &m = core.m;

    Run() {
        m.mem.base = ram.data();
        m.psp = psp;
        m.dta = Memory::lin(psp, 0x80);
        dos::machine::stdhandles(m, psp);
    }

    // Puts name where the call takes it: DS:DX (first) or ES:DI (second), or at the end of
    // memory with no NUL after it.
    void place(const std::string &name, bool second, bool atend) {
        uint16_t off = second ? 0x200 : 0;
        std::string s = name.substr(0, 0x1FF);
        if (atend) {
            std::memset(ram.data() + Memory::size - 0x20, 'N', 0x20);
            (second ? m.r.es : m.r.ds) = 0xFFFF;
            (second ? m.r.di : m.r.dx) = 0xFFF0;
            return;
        }
        std::memcpy(ram.data() + Memory::lin(names, off), s.c_str(), s.size() + 1);
    }

    void call(const std::string &line) {
        uint8_t op = (uint8_t)line[0];
        uint8_t arg = line.size() > 1 ? (uint8_t)line[1] : 0;
        std::string name = line.size() > 2 ? line.substr(2) : "";
        std::string second;
        size_t tab = name.find('\t');
        if (tab != std::string::npos) {
            second = name.substr(tab + 1);
            name = name.substr(0, tab);
        }
        static const uint16_t ah[] = {0x3D, 0x3C, 0x5B, 0x5A, 0x4E, 0x3B, 0x39, 0x3A,
                                      0x41, 0x56, 0x43, 0x43, 0x47, 0x4F, 0x0E, 0x36};
        m.r = dos::machine::Regs{};
        m.r.ds = m.r.es = names;
        m.r.di = 0x200;
        uint16_t which = ah[op & 15];
        m.r.ax = (uint16_t)(which << 8);
        if (which == 0x3D || (op & 15) == 11 || which == 0x47 || which == 0x0E || which == 0x36)
            m.r.ax |= arg;
        m.r.cx = arg;
        m.r.dx = which == 0x47 || which == 0x0E || which == 0x36 ? arg : 0;
        m.r.si = 0x400;
        bool atend = op & 0x80;
        place(name, false, atend && which != 0x56);
        place(second, true, atend && which == 0x56);
        m.why.clear();
        Call c = dos::machine::int21(core);
        fz::require(c != Call::unserved, "the call is served", line);
        if (c == Call::fault) {
            fz::require(atend && !m.why.empty(), "a fault only for memory, with its reason",
                        line + ": " + m.why);
            return;
        }
        if (m.r.carry()) {
            fz::require(doscode(m.r.ax), "a DOS error code", line + ": " + std::to_string(m.r.ax));
            fz::require(m.lasterr.n == m.r.ax, "the extended error is the code", line);
            return;
        }
        if (which == 0x3D || which == 0x3C || which == 0x5B || which == 0x5A) {
            checkhandle(m, m.r.ax, line);
            m.r.bx = m.r.ax;
            m.r.ax = 0x3E00;
            fz::require(dos::machine::int21(core) == Call::served && !m.r.carry(), "closes", line);
        }
        if (which == 0x4E || which == 0x4F) {
            std::string found = reinterpret_cast<const char *>(ram.data() + m.dta + 0x1E);
            bool dots = found == "." || found == "..";
            fz::require(dots ||
                            (dos::machine::valid83(found) && dos::machine::upper(found) == found),
                        "find gives an 8.3 name in capitals", line + " -> " + found);
        }
    }

    ~Run() {
        dos::machine::closehandles(m, psp);
        fz::require(dos::machine::sftopen() == 0, "the program's end closes every file");
    }
};

void checkcwds() {
    const dos::host::Disks &d = dos::host::disks();
    for (int drive : {2, 3}) {
        std::string cwd = d.disk[drive].root;
        for (auto &part : d.disk[drive].cwd)
            cwd += "/" + part;
        fz::require(fz::within(d.disk[drive].root, cwd), "a current directory lies on its disk",
                    cwd);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fx::Tree &t = tree();
    static const auto outside = snapshot(t.at("outside"));
    makedisks(t);
    std::string input(reinterpret_cast<const char *>(data), size);
    {
        Run run;
        size_t from = 0, count = 0;
        while (from < input.size() && count++ < 64) {
            size_t at = input.find('\n', from);
            std::string line = input.substr(from, at == std::string::npos ? at : at - from);
            if (!line.empty())
                run.call(line);
            from = at == std::string::npos ? input.size() : at + 1;
        }
    }
    fz::require(snapshot(t.at("outside")) == outside, "nothing outside the disks changes");
    std::vector<std::string> top;
    for (auto &e : fs::directory_iterator(t.dir))
        top.push_back(e.path().filename().string());
    std::sort(top.begin(), top.end());
    fz::require(top == std::vector<std::string>{"c", "d", "outside"}, "nothing new beside them");
    checkcwds();
    return 0;
}
