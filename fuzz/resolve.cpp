// DOS path resolution on a fixed tree of disks whose links point into, across and out of
// them. Input: a first byte 'n' resolves the last name as one that may be new; the rest, split
// at line ends, is chdir paths tried in turn and then the path resolved.
//
// On success: the host path is the disk's root and the components, none empty, "." or "..";
// links followed it lies inside the disk's directory (for a new name, its directory does);
// a new name keeps the spelling given; the disk's DOS path of the result resolves to it again.
// After the chdirs, getcwd gives an absolute DOS path that resolves to the current directory,
// and writes it only into a buffer that holds it and its NUL.

#include "check.h"
#include "dos.h"
#include "files/disks.h"
#include "fixture.h"
#include "settings.h"

#include <cstdint>
#include <memory>
#include <sys/stat.h>

namespace {

using dos::host::Last;
using dos::host::Resolved;

// Disks C (c/), D (d/) and N (c/Inst, nested in C); the start directory is N:\Sub.
const fx::Tree &tree() {
    static fx::Tree t;
    [[maybe_unused]] static const bool made = [] {
        t.mkdir("c/Inst/Sub");
        t.write("c/Data/Readme.TXT", "#!/bin/sh\n");
        t.write("c/Data/readme.txt", "#!/bin/sh\n");
        t.write("c/Data/ro.lsp", "#!/bin/sh\n", 0444);
        t.mkdir("d/Work");
        t.write("d/Tool.Exe", "#!/bin/sh\n");
        t.mkdir("outside/dir");
        t.write("outside/secret", "#!/bin/sh\n");
        t.link("c/Out", t.at("outside"));
        t.link("c/Data/secret", t.at("outside/secret"));
        t.link("c/Data/dangling", t.at("outside/new"));
        t.link("c/Up", "..");
        t.link("c/Loop", "Loop");
        t.link("c/Abs", t.at("c/Data"));
        t.link("c/Inst/Back", "../Data");
        t.link("c/Inst/Sub/Deep", "../../../d");
        t.link("d/Work/ToC", t.at("c"));
        return true;
    }();
    return t;
}

const dos::host::Disks &startdisks() {
    static const dos::host::Disks d = [] {
        const fx::Tree &t = tree();
        std::string drives = "C=" + t.at("c") + ";D=" + t.at("d") + ";N=" + t.at("c/Inst");
        std::string err = dos::host::configure(drives.c_str(), "none", nullptr, t.at("c/Inst/Sub"));
        fz::require(err.empty(), "configure", err);
        return dos::host::disks();
    }();
    return d;
}

bool separator(char c) {
    return c == '\\' || c == '/';
}

// The last name of a DOS path as written.
std::string lastname(const std::string &path) {
    size_t end = path.size();
    while (end > 0 && separator(path[end - 1]))
        end--;
    size_t begin = end;
    while (begin > 0 && !separator(path[begin - 1]))
        begin--;
    if (begin == 0 && end >= 2 && path[1] == ':')
        begin = 2;
    return path.substr(begin, end - begin);
}

void check(const std::string &path, Last last, const Resolved &r) {
    const dos::host::Disks &d = dos::host::disks();
    fz::require(r.drive >= 0 && r.drive < 26 && d.disk[r.drive].present, "disk", path);
    const std::string &root = d.disk[r.drive].root;
    std::string host = root;
    for (auto &part : r.parts) {
        bool plain = !part.empty() && part != "." && part != ".." &&
                     part.find_first_of("/\\") == std::string::npos;
        fz::require(plain, "component", path + " -> " + part);
        host += "/" + part;
    }
    fz::require(r.host == host, "host path is root and components", path + " -> " + r.host);

    struct stat st;
    if (::lstat(r.host.c_str(), &st) == 0) {
        fz::require(fz::within(root, r.host), "inside the disk", path + " -> " + r.host);
    } else {
        fz::require(last == Last::maybenew, "an existing name exists", path + " -> " + r.host);
        fz::require(!r.parts.empty() && r.parts.back() == lastname(path), "new name as given",
                    path + " -> " + r.host);
        std::string dir = r.host.substr(0, r.host.rfind('/'));
        fz::require(fz::within(root, dir), "new name's directory inside the disk",
                    path + " -> " + r.host);
    }

    std::string again = dos::host::dospath(r.drive, r.parts);
    Resolved r2;
    fz::require(dos::host::resolve(again.c_str(), r2, last) == 0 && r2.host == r.host,
                "its DOS path resolves to it", path + " -> " + again);
}

void checkcwd() {
    char full[dos::maxpath + 1];
    if (!dos::getcwd(full, sizeof full))
        return;
    std::string cwd = full;
    fz::require(cwd.size() >= 3 && cwd.compare(1, 2, ":\\") == 0, "getcwd is absolute", cwd);
    for (size_t len : {cwd.size(), cwd.size() + 1}) {
        std::unique_ptr<char[]> buf(new char[len]); // exactly len, so ASan sees a write past it
        bool fits = dos::getcwd(buf.get(), (int)len) != nullptr;
        fz::require(fits == (len > cwd.size()) && (!fits || cwd == buf.get()),
                    "getcwd fills a buffer that holds it", cwd);
    }
    Resolved here, r;
    fz::require(dos::host::resolve(".", here) == 0 && dos::host::resolve(cwd.c_str(), r) == 0 &&
                    r.host == here.host,
                "getcwd names the current directory", cwd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const dos::host::Disks &start = startdisks();
    dos::host::disks() = start;
    std::string input(reinterpret_cast<const char *>(data), size);
    Last last = !input.empty() && input[0] == 'n' ? Last::maybenew : Last::existing;
    std::string rest = input.empty() ? "" : input.substr(1);
    size_t from = 0;
    for (size_t at; (at = rest.find('\n', from)) != std::string::npos; from = at + 1)
        dos::chdir(rest.substr(from, at - from).c_str());
    checkcwd();
    std::string path = rest.substr(from);
    path = path.substr(0, path.find('\0')); // what the C string says
    Resolved r;
    if (dos::host::resolve(path.c_str(), r, last) == 0)
        check(path, last, r);
    return 0;
}
