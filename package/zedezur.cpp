// ZEDEZUR: the self-extracting package of TAVRINK 1 version 1.0.
//
//   zedezur [-ghr] [-y]
//
// The package's files ride at the end of this program's own file (archive.h). They unpack
// into the current directory, or with -ghr into the package's directory tree TAVRINK1, which
// is made when it is missing. Names are matched without regard to case, as on DOS, so an
// existing "tavrink1" or "VIZAV.EXE" is the one used. An existing file is replaced only with
// -y; without it the file is kept and said so, since there is nobody to ask: the unpacker
// runs under the installer, without a keyboard of its own.

#include "archive.h"
#include "io.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char usage[] = "usage: zedezur [-ghr] [-y]  (-ghr: into TAVRINK1, -y: overwrite files)\n";
const std::string tree = "TAVRINK1";

struct Options {
    bool tree = false;
    bool overwrite = false;
};

// The first argument that is no option of ours, or nullptr when all are.
const char *parse(int argc, char **argv, Options &opt) {
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "-ghr")
            opt.tree = true;
        else if (arg == "-y")
            opt.overwrite = true;
        else
            return argv[i];
    }
    return nullptr;
}

int fail(const std::string &what, const std::string &why) {
    std::fflush(stdout);
    std::fprintf(stderr, "zedezur: %s: %s\n", what.c_str(), why.c_str());
    return 1;
}

bool same_name(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The entry of dir that DOS would take for name: its exact spelling, else any other; "" if
// there is none.
std::string find_entry(const fs::path &dir, const std::string &name) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dir / name, ec)))
        return name;
    for (const auto &e : fs::directory_iterator(dir, ec))
        if (same_name(e.path().filename().string(), name))
            return e.path().filename().string();
    return "";
}

// The directory to unpack into with -ghr: the existing TAVRINK1 in any spelling, or a new one.
bool open_tree(fs::path &dir) {
    std::string name = find_entry(".", tree);
    std::error_code ec;
    if (name.empty()) {
        name = tree;
        fs::create_directory(name, ec);
    } else if (!fs::is_directory(name, ec)) {
        fail(name, "exists and is not a directory");
        return false;
    }
    if (ec) {
        fail(name, ec.message());
        return false;
    }
    dir = name;
    return true;
}

// Makes way for a file of the package: the old one goes first, so that a link there is
// replaced rather than written through.
std::string unlink_old(const fs::path &file) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(file, ec)))
        return "is a directory";
    fs::remove(file, ec);
    return ec ? ec.message() : "";
}

// How a file is named on the screen: as DOS names it, relative to the current directory.
std::string shown(const fs::path &dir, const std::string &name) {
    return dir == "." ? name : dir.string() + "\\" + name;
}

} // namespace

int main(int argc, char **argv) {
    Options opt;
    if (const char *bad = parse(argc, argv, opt)) {
        std::fprintf(stderr, "zedezur: unknown option %s\n%s", bad, usage);
        return 1;
    }
    std::string image, why;
    std::vector<archive::Entry> files;
    if (why = io::read_file("/proc/self/exe", image); why.empty())
        archive::decode(image, files, why);
    if (!why.empty()) {
        std::error_code ec;
        return fail(fs::read_symlink("/proc/self/exe", ec).string(), why);
    }

    std::printf("Unpacking TAVRINK 1 version 1.0 ...\n");
    fs::path dir = ".";
    if (opt.tree && !open_tree(dir))
        return 1;
    int written = 0, kept = 0;
    for (const archive::Entry &f : files) {
        std::string name = find_entry(dir, f.name);
        if (!name.empty() && !opt.overwrite) {
            std::printf("  %-22s kept, it is already there\n", shown(dir, name).c_str());
            kept++;
            continue;
        }
        if (name.empty())
            name = f.name;
        else if (why = unlink_old(dir / name); !why.empty())
            return fail(shown(dir, name), why);
        if (why = io::write_file((dir / name).string(), f.data, f.executable ? 0755 : 0644);
            !why.empty())
            return fail(shown(dir, name), why);
        std::printf("  %s\n", shown(dir, name).c_str());
        written++;
    }
    std::printf("%d files unpacked", written);
    if (kept > 0)
        std::printf(", %d kept (-y replaces them)", kept);
    std::printf(".\n");
    return 0;
}
