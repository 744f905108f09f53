// The program lookup, with a fuzzed name and PATH, on a fixed tree of disks with programs,
// directories and a fifo named like programs, and links to programs in and out of the disks.
// Input: "PATH\nNAME", or NAME alone with PATH unset. The current directory is D:\APP.
//
// On success: the program is a regular host file inside the disk its DOS path names; that
// path is absolute, in capitals, ends in the name asked for (with .COM or .EXE when it had no
// extension) and resolves to the same file. (The tree has no names that differ only in case,
// so the capitals name one file.)

#include "check.h"
#include "dos.h"
#include "files/disks.h"
#include "fixture.h"
#include "process/program.h"
#include "settings.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sys/stat.h>

namespace {

const fx::Tree &tree() {
    static fx::Tree t;
    [[maybe_unused]] static const bool made = [] {
        t.write("c/INST/zedezur.exe", "#!/bin/sh\n", 0755);
        t.write("c/BIN/vizav.com", "#!/bin/sh\n", 0755);
        t.write("c/BIN/Tool.EXE", "#!/bin/sh\n", 0755);
        t.mkdir("c/BIN/dirprog.exe");
        t.link("c/BIN/evil.exe", t.at("outside/evil.exe"));
        t.link("c/BIN/gone.com", t.at("outside/gone.com"));
        t.link("c/BIN/inside.exe", "../INST/zedezur.exe");
        t.link("c/BIN/Other", t.at("d/APP"));
        t.write("d/APP/vizav", "#!/bin/sh\n", 0755);
        t.write("d/APP/Vizav.Exe", "#!/bin/sh\n", 0755);
        t.write("d/APP/SUB/zovo_d.com", "#!/bin/sh\n", 0755);
        t.fifo("d/APP/pipe.exe");
        t.link("d/APP/out", t.at("outside"));
        t.write("d/readme.txt", "#!/bin/sh\n");
        t.write("outside/evil.exe", "#!/bin/sh\n", 0755);
        t.write("outside/vizav.exe", "#!/bin/sh\n", 0755);
        return true;
    }();
    return t;
}

// The C library's own case mapping, which in the C locale is ASCII's.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return (char)std::toupper(c); });
    return s;
}

// The file name part of a program name: after its last separator or its drive.
// As the lookup splits a name: "X:" is its drive whatever X is (one that names no disk is
// not reached), then the part after the last separator.
std::string filepart(const std::string &name) {
    std::string rest = name.size() >= 2 && name[1] == ':' ? name.substr(2) : name;
    size_t from = rest.find_last_of("\\/");
    return from == std::string::npos ? rest : rest.substr(from + 1);
}

bool regular(const std::string &host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void check(const std::string &name, const dos::host::Program &p) {
    const std::string &dos = p.dos;
    fz::require(dos.size() >= 3 && dos[0] >= 'A' && dos[0] <= 'Z' && dos.compare(1, 2, ":\\") == 0,
                "an absolute DOS path", name + " -> " + dos);
    fz::require(dos == upper(dos) && dos.find('/') == std::string::npos, "in capitals",
                name + " -> " + dos);
    const dos::host::Disk &disk = dos::host::disks().disk[dos[0] - 'A'];
    fz::require(disk.present && regular(p.host) && fz::within(disk.root, p.host),
                "a regular file inside its disk", name + " -> " + p.host);

    std::string base = upper(filepart(name));
    std::string last = dos.substr(dos.rfind('\\') + 1);
    bool asked = last == base || (base.find('.') == std::string::npos &&
                                  (last == base + ".COM" || last == base + ".EXE"));
    fz::require(asked, "the name asked for", name + " -> " + dos);

    dos::host::Resolved r;
    fz::require(dos::host::resolve(dos.c_str(), r) == 0 && fz::real(r.host) == fz::real(p.host),
                "its DOS path names it", name + " -> " + dos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fx::Tree &t = tree();
    std::string input(reinterpret_cast<const char *>(data), size);
    input = input.substr(0, input.find('\0')); // what the C strings say
    size_t nl = input.find('\n');
    std::string path = nl == std::string::npos ? "" : input.substr(0, nl);
    std::string name = nl == std::string::npos ? input : input.substr(nl + 1);

    std::string drives = "C=" + t.at("c") + ";D=" + t.at("d");
    std::string err = dos::host::configure(
        drives.c_str(), "none", nl == std::string::npos ? nullptr : path.c_str(), t.at("d/APP"));
    fz::require(err.empty(), "configure", err);
    dos::host::Program p;
    if (dos::host::lookup(name.c_str(), p) == 0)
        check(name, p);
    return 0;
}
