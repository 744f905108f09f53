// pack: makes the self-extracting zedezur.exe at build time, from the bare unpacker and the
// package's files.
//
//   pack OUTPUT UNPACKER NAME=FILE...
//
// Each FILE goes into the package as NAME; it unpacks as an executable when FILE is one.

#include "archive.h"
#include "io.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

static int fail(const std::string &what, const std::string &why) {
    std::fprintf(stderr, "pack: %s: %s\n", what.c_str(), why.c_str());
    return 1;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: pack OUTPUT UNPACKER NAME=FILE...\n");
        return 1;
    }
    std::string image;
    if (std::string why = io::read_file(argv[2], image); !why.empty())
        return fail(argv[2], why);

    std::vector<archive::Entry> entries;
    for (int i = 3; i < argc; i++) {
        std::string arg = argv[i];
        std::size_t eq = arg.find('=');
        archive::Entry e;
        e.name = arg.substr(0, eq);
        if (eq == std::string::npos || !archive::valid_name(e.name))
            return fail(arg, "not NAME=FILE with a DOS name");
        std::string file = arg.substr(eq + 1);
        if (std::string why = io::read_file(file, e.data); !why.empty())
            return fail(file, why);
        struct stat st;
        e.executable = ::stat(file.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
        entries.push_back(std::move(e));
    }

    // Written under a temporary name, so that a failed run leaves no half-made package that
    // a later build would take as up to date.
    std::string out = argv[1];
    std::string tmp = out + ".tmp";
    if (std::string why = io::write_file(tmp, image + archive::encode(entries), 0755); !why.empty())
        return fail(tmp, why);
    if (std::rename(tmp.c_str(), out.c_str()) != 0)
        return fail(out, "cannot be replaced");
    return 0;
}
