// The built installer with the package's DOS build, whose programs run on the platform's DOS
// machine, against the same installation with its host build: the same files in TAVRINK1,
// the same loader and compiled bytes, the same error lines for the same faults.

#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string upper(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Error lines as both builds give them: DOS programs end a line with CR LF, and a name the
// system reports may come back in capitals.
std::string lines(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return upper(s);
}

struct Installation {
    int status = -1;
    std::string err;
    std::map<std::string, std::string> disk_d; // path in capitals: contents, or "<dir>"
};

// Disk C with C:\INST holding the unpacker of one build, disk D prepared by setup; the
// installer answered with d.
Installation install(const std::string &unpacker, const std::function<void(fx::Tree &)> &setup) {
    fx::Tree t;
    t.write("c/INST/zedezur.exe", fx::Tree::slurp(unpacker), 0755);
    t.mkdir("d");
    setup(t);
    fx::Result r = fx::run(
        t.at("c/INST"), "d\n",
        {"DOSDRIVES=C=" + t.at("c") + ";D=" + t.at("d"), "DOSSPEAKER=none", "PATH=/usr/bin:/bin"});
    Installation in;
    in.status = r.status;
    in.err = r.err;
    fs::path d = t.at("d");
    for (const auto &e : fs::recursive_directory_iterator(d))
        in.disk_d[upper(fs::relative(e.path(), d).string())] =
            e.is_directory() ? "<dir>" : fx::Tree::slurp(e.path().string());
    return in;
}

// A disk D whose TAVRINK1 holds what a case puts there beforehand.
void nothing(fx::Tree &) {}

TEST(InstallWithTheDosBuild, GoesAsWithTheHostBuild) {
    struct Case {
        const char *name;
        std::function<void(fx::Tree &)> setup;
        const char *err; // part of what the installer's stderr holds, "" for nothing at all
    } cases[] = {
        {"an empty disk", nothing, ""},
        {"an earlier installation in another spelling",
         [](fx::Tree &t) {
             t.write("d/tavrink1/notes.txt", "the user's");
             t.write("d/tavrink1/put-kelm.bi4", "an old one, longer than the new one will be");
         },
         ""},
        // The unpacker stops at vizav.mid, so the compiler lacks its companions and the
        // post-processor is not there to be found.
        {"a directory where vizav.mid goes", [](fx::Tree &t) { t.mkdir("d/TAVRINK1/vizav.mid"); },
         "VIZAV.INI: NO SUCH FILE OR DIRECTORY"},
        // No directory to unpack into: neither tool is there.
        {"a file named TAVRINK1", [](fx::Tree &t) { t.write("d/TAVRINK1", "in the way"); },
         "NOT A DIRECTORY"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Installation host = install(ZEDEZUR_EXE, c.setup);
        Installation dos = install(ZEDEZUR_DOS_EXE, c.setup);
        EXPECT_EQ(dos.status, host.status);
        EXPECT_EQ(lines(dos.err), lines(host.err)) << dos.err;
        if (*c.err == '\0')
            EXPECT_EQ(host.err, "");
        else
            EXPECT_NE(lines(host.err).find(c.err), std::string::npos) << host.err;

        std::vector<std::string> names, dos_names;
        for (const auto &f : host.disk_d)
            names.push_back(f.first);
        for (const auto &f : dos.disk_d)
            dos_names.push_back(f.first);
        EXPECT_EQ(dos_names, names);
        // The unpacked programs are each build's own; all else is alike.
        for (const auto &f : host.disk_d) {
            if (f.first.find(".EXE") == std::string::npos && dos.disk_d.count(f.first)) {
                EXPECT_EQ(dos.disk_d[f.first], f.second) << f.first;
            }
        }
    }
}

TEST(InstallWithTheDosBuild, LeavesTheCompiledStampedLoader) {
    Installation dos = install(ZEDEZUR_DOS_EXE, nothing);
    EXPECT_EQ(dos.err, "");
    EXPECT_EQ(dos.status, 0);
    std::vector<std::string> names;
    for (const auto &f : dos.disk_d)
        names.push_back(f.first);
    EXPECT_EQ(names, (std::vector<std::string>{"TAVRINK1", "TAVRINK1/KELM0.BI4",
                                               "TAVRINK1/PUT-KELM.BI4", "TAVRINK1/README.TXT"}));
    const std::string &bi4 = dos.disk_d["TAVRINK1/PUT-KELM.BI4"];
    ASSERT_GT(bi4.size(), 32u);
    EXPECT_EQ(bi4.substr(0, 8), std::string("BI4 1.0\x1a"));
    EXPECT_EQ(bi4.substr(8, 3), std::string("\x1e\x0c\x61"));
    EXPECT_EQ(bi4.substr(20, 12), "PUT-KELM.LSP");
}

} // namespace
