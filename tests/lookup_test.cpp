// DOS's program lookup over disks, case-insensitive, with PATH.

#include "dos.h"
#include "fixture.h"
#include "process/program.h"
#include "settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Builds small host trees that stand for disks C and D, points the DOS layer at them, and compares
// what lookup answers with the expected DOS path or enoent. The table drives one test; the other
// sets up links that lead out of a disk. The disks, PATH and current directories are state that
// lookup reads behind its arguments, so they must be set before each call.
struct Case {
    const char *what;
    std::vector<const char *> files; // host paths below the tree; a trailing "/" a directory
    const char *path;                // PATH, nullptr when unset
    const char *name;
    const char *found; // the DOS path, "" when not found
};

// Disk C holds the distribution directory INST, disk D the application directory, which is
// current; disk E does not exist.
const Case cases[] = {
    {"bare name first",
     {"d/APP/vizav", "d/APP/vizav.com", "d/APP/vizav.exe"},
     nullptr,
     "vizav",
     "D:\\APP\\VIZAV"},
    {".COM before .EXE",
     {"d/APP/Vizav.Exe", "d/APP/vizav.COM"},
     nullptr,
     "vizav",
     "D:\\APP\\VIZAV.COM"},
    {".EXE last", {"d/APP/VIZAV.EXE"}, nullptr, "VIZAV", "D:\\APP\\VIZAV.EXE"},
    {"a directory is no program",
     {"d/APP/vizav/", "d/APP/vizav.exe"},
     nullptr,
     "vizav",
     "D:\\APP\\VIZAV.EXE"},
    {"own directory before PATH",
     {"d/APP/vizav.exe", "c/BIN/vizav.com"},
     "C:\\BIN",
     "vizav",
     "D:\\APP\\VIZAV.EXE"},
    {"PATH in order",
     {"c/ONE/vizav.exe", "c/TWO/vizav.com"},
     "C:\\ONE;C:\\TWO",
     "vizav",
     "C:\\ONE\\VIZAV.EXE"},
    {"each entry with all three candidates",
     {"c/TWO/vizav"},
     "C:\\ONE;C:\\TWO;C:\\ONE",
     "vizav",
     "C:\\TWO\\VIZAV"},
    {"missing disk skipped", {"c/BIN/vizav.exe"}, "E:\\BIN;C:\\BIN", "vizav", "C:\\BIN\\VIZAV.EXE"},
    {"missing directory skipped",
     {"c/BIN/vizav.exe"},
     "C:\\NONE;C:\\BIN",
     "vizav",
     "C:\\BIN\\VIZAV.EXE"},
    {"empty entry: root of the current disk",
     {"d/vizav.exe"},
     "C:\\BIN;;C:\\X",
     "vizav",
     "D:\\VIZAV.EXE"},
    {"entry empty after its drive: that root", {"c/vizav.exe"}, "C:", "vizav", "C:\\VIZAV.EXE"},
    {"relative entry from the current directory",
     {"d/APP/SUB/vizav.exe"},
     "sub",
     "vizav",
     "D:\\APP\\SUB\\VIZAV.EXE"},
    {"relative entry on another disk",
     {"c/INST/BIN/vizav.exe"},
     "C:bin",
     "vizav",
     "C:\\INST\\BIN\\VIZAV.EXE"},
    {"no PATH, not found", {"c/BIN/vizav.exe"}, nullptr, "vizav", ""},
    {"wildcard never found", {"d/APP/vizav.exe"}, nullptr, "viz*", ""},
    {"question mark never found", {"d/APP/vizav.exe"}, nullptr, "viza?", ""},
    {"no base name", {"d/APP/.exe"}, nullptr, ".exe", ""},
    {"an extension: that name alone",
     {"d/APP/vizav.exe.com", "d/APP/vizav.exe"},
     nullptr,
     "vizav.exe",
     "D:\\APP\\VIZAV.EXE"},
    {"an extension: no trials", {"d/APP/vizav.exe.exe"}, nullptr, "vizav.exe", ""},
    {"unpacker only at its own path",
     {"c/BIN/zedezur.exe", "d/APP/zedezur.exe"},
     "C:\\BIN;D:\\APP",
     "C:\\INST\\zedezur.exe",
     ""},
    {"unpacker at its own path",
     {"c/INST/ZEDEZUR.EXE", "d/APP/zedezur.exe"},
     "D:\\APP",
     "C:\\INST\\zedezur.exe",
     "C:\\INST\\ZEDEZUR.EXE"},
    {"a directory part: no PATH", {"c/BIN/vizav.exe"}, "C:\\BIN", "\\vizav", ""},
    {"drive alone is no directory part",
     {"c/BIN/vizav.exe"},
     "C:\\BIN",
     "D:vizav",
     "C:\\BIN\\VIZAV.EXE"},
};

// A program behind a link that leaves its disk is not found, also where the disk's directory
// and the link's target share the beginning of their names (c and cx).
TEST(Lookup, LinksOffTheDiskAreNotFollowed) {
    // The directories cx and dx lie beside the disks, not in them. A check that only compared the
    // beginnings of paths would take cx/vizav.exe for a file below c.
    fx::Tree t;
    t.mkdir("c/INST");
    t.mkdir("d/APP");
    t.write("cx/vizav.exe", "#!/bin/sh\n", 0755);
    t.write("dx/BIN/vizav.exe", "#!/bin/sh\n", 0755);
    ASSERT_EQ(::symlink(t.at("cx/vizav.exe").c_str(), t.at("d/APP/vizav.exe").c_str()), 0);
    // This link is a directory, reached through PATH, while the one before is the program file
    // itself in the current directory.
    ASSERT_EQ(::symlink(t.at("dx/BIN").c_str(), t.at("d/BIN").c_str()), 0);
    std::string drives = "C=" + t.at("c") + ";D=" + t.at("d");
    ASSERT_EQ(dos::host::configure(drives.c_str(), "none", "D:\\BIN", t.at("d/APP")), "");
    dos::host::Program p;
    // One bare name tries both links: first the file in D:\APP, then D:\BIN from PATH. Following
    // either would make the lookup succeed.
    EXPECT_EQ(dos::host::lookup("vizav", p), dos::enoent) << "found " << p.dos;
    // A name with a directory part is not searched along PATH, so this tests the file link alone.
    EXPECT_EQ(dos::host::lookup("\\APP\\vizav.exe", p), dos::enoent) << "found " << p.dos;
}

// The cases also fix which rule outranks which: with vizav.exe in the first PATH directory and
// vizav.com in the second, the first directory wins, although .COM goes before .EXE within one
// directory.
TEST(Lookup, FollowsTheSearchRules) {
    for (auto &c : cases) {
        // A new tree for each case keeps the files of one from being found by the next.
        fx::Tree t;
        t.mkdir("c/INST");
        t.mkdir("d/APP");
        for (const char *f : c.files) {
            std::string rel = f;
            // The slash makes a directory with a program's name, which the lookup must pass over.
            if (rel.back() == '/')
                t.mkdir(rel);
            else
                t.write(rel, "#!/bin/sh\n", 0755);
        }
        std::string drives = "C=" + t.at("c") + ";D=" + t.at("d");
        // Starting in c/INST leaves that as disk C's current directory even after the change to D;
        // the entry "C:bin" depends on it to mean C:\INST\BIN.
        ASSERT_EQ(dos::host::configure(drives.c_str(), "none", c.path, t.at("c/INST")), "");
        // Disks count from 0 for A, so 3 is D. The expected result is 4, not a zero for success as
        // with chdir.
        ASSERT_EQ(dos::setdisk(3), 4);
        ASSERT_EQ(dos::chdir("\\APP"), 0);
        dos::host::Program p;
        int err = dos::host::lookup(c.name, p);
        if (*c.found == '\0') {
            EXPECT_EQ(err, dos::enoent) << c.what << ": found " << p.dos;
        } else {
            EXPECT_EQ(err, 0) << c.what;
            // The DOS path is expected in capitals however the host spells the file: Vizav.Exe and
            // vizav.COM give D:\APP\VIZAV.COM.
            EXPECT_EQ(p.dos, c.found) << c.what;
        }
    }
}

} // namespace
