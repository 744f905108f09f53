// DOS disks on host directories: resolution, current directories and the disk operations.

#include "dos.h"
#include "files/disks.h"
#include "fixture.h"
#include "settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a small host tree and maps parts of it as DOS disks, then checks what path resolution and
// the disk calls do with it. SetUp makes the directories first and hands them to configure, which
// sets the disks and the start directory that later dos:: calls work from. Tests pass DOS paths in
// and compare the host path, the return value and errnum, or the tree afterwards. The second
// fixture, Setup, only makes directories, so its tests can call configure with settings of their
// own.
struct Disks : testing::Test {
    fx::Tree t;
    void SetUp() override {
        t.mkdir("c/Inst/Sub");
        t.mkdir("c/Data");
        t.write("c/Data/Readme.TXT", "x");
        t.mkdir("d");
        t.mkdir("outside");
        t.write("outside/secret", "s");
        // Must come after the directories are made, since a disk whose directory is missing is
        // refused. The result is the error text, so an empty string means success.
        ASSERT_EQ(dos::host::configure(drives().c_str(), "none", nullptr, t.at("c/Inst")), "");
    }
    std::string drives() const {
        return "C=" + t.at("c") + ";D=" + t.at("d");
    }
    // The extra byte is for the NUL. A failed getcwd gives a text that can equal no DOS path, so
    // the comparison in the test fails readably.
    std::string cwd() const {
        char buf[dos::maxpath + 1];
        return dos::getcwd(buf, sizeof buf) ? buf : "<failed>";
    }
};

TEST_F(Disks, StartDirectoryIsTheCurrentOne) {
    // Disks are numbered from A as 0, so 2 is C.
    EXPECT_EQ(dos::getdisk(), 2);
    EXPECT_EQ(cwd(), "C:\\Inst");
}

TEST_F(Disks, ResolvesNamesWithoutRegardToCase) {
    // Relative paths start at C:\Inst: "..\Data\.\README.txt" goes up to the root, down into Data,
    // stays there, and then matches Readme.TXT. Going above the root is an error, not a stop at
    // the root.
    struct Case {
        const char *path;
        const char *host; // below the tree, "" when it must not resolve
    } cases[] = {
        {"\\data\\readme.txt", "c/Data/Readme.TXT"},
        {"C:/DATA/README.TXT", "c/Data/Readme.TXT"},
        {"sub", "c/Inst/Sub"},
        {"..\\Data\\.\\README.txt", "c/Data/Readme.TXT"},
        {"D:\\", "d"},
        {"\\..", ""},
        {"..\\..\\outside\\secret", ""},
        {"\\data\\readme.txt\\x", ""},
        {"\\nothing\\x", ""},
        {"E:\\", ""},
        {"1:\\", ""},
    };
    for (auto &c : cases) {
        dos::host::Resolved r;
        int err = dos::host::resolve(c.path, r);
        // After a failure only the error code is checked, not what r holds.
        if (*c.host == '\0') {
            EXPECT_EQ(err, dos::enoent) << c.path;
        } else {
            EXPECT_EQ(err, 0) << c.path;
            EXPECT_EQ(r.host, t.at(c.host)) << c.path;
        }
    }
}

TEST_F(Disks, ExactSpellingWinsOverOtherCases) {
    t.write("c/Data/readme.txt", "y");
    dos::host::Resolved r;
    ASSERT_EQ(dos::host::resolve("\\Data\\readme.txt", r), 0);
    EXPECT_EQ(r.host, t.at("c/Data/readme.txt"));
    // This spelling matches neither file exactly, so both are candidates. 'R' (0x52) sorts before
    // 'r' (0x72), which picks Readme.TXT.
    ASSERT_EQ(dos::host::resolve("\\Data\\README.txt", r), 0);
    EXPECT_EQ(r.host, t.at("c/Data/Readme.TXT")) << "the first in byte order";
}

TEST_F(Disks, LinksDoNotLeaveTheDisk) {
    ASSERT_EQ(::symlink(t.at("outside").c_str(), t.at("c/Out").c_str()), 0);
    ASSERT_EQ(::symlink(t.at("outside/secret").c_str(), t.at("c/Data/link").c_str()), 0);
    ASSERT_EQ(::symlink(t.at("outside/new").c_str(), t.at("c/Data/dangling").c_str()), 0);
    // A sibling of the disk's directory whose name begins with the disk's: c and cx.
    t.write("cx/secret", "s");
    // Comparing paths as plain text would take cx for a part of c, because one name is a prefix of
    // the other. The check has to end at a whole path component.
    ASSERT_EQ(::symlink(t.at("cx").c_str(), t.at("c/Sib").c_str()), 0);
    ASSERT_EQ(::symlink(t.at("cx/secret").c_str(), t.at("c/Data/sibling").c_str()), 0);
    dos::host::Resolved r;
    EXPECT_EQ(dos::host::resolve("\\sib\\secret", r), dos::enoent);
    EXPECT_EQ(dos::host::resolve("\\sib", r), dos::enoent);
    EXPECT_EQ(dos::host::resolve("\\data\\sibling", r), dos::enoent);
    // maybenew lets the last name be missing, but the directory that would hold it must still be
    // on the disk.
    EXPECT_EQ(dos::host::resolve("\\sib\\new", r, dos::host::Last::maybenew), dos::enoent);
    EXPECT_EQ(dos::host::resolve("\\out\\secret", r), dos::enoent);
    EXPECT_EQ(dos::host::resolve("\\out\\new", r, dos::host::Last::maybenew), dos::enoent);
    EXPECT_EQ(dos::host::resolve("\\data\\link", r), dos::enoent);
    EXPECT_NE(dos::chdir("\\out"), 0);
    EXPECT_NE(dos::remove("\\data\\link"), 0);
    // Opening for writing through the dangling link would create outside/new on the host, so the
    // test looks at both the stream and the tree.
    dos::ofstream f("\\data\\dangling");
    f << "x";
    f.close();
    EXPECT_TRUE(f.fail());
    EXPECT_FALSE(t.exists("outside/new"));
}

// A current directory entered through a link is checked again at each use: the link may
// have been turned to point off the disk meanwhile.
TEST_F(Disks, CurrentDirectoryThroughALinkIsCheckedAtEachUse) {
    // The target is relative to the link's own directory, so this one leads to c/Data and stays on
    // the disk.
    ASSERT_EQ(::symlink("Data", t.at("c/Inside").c_str()), 0);
    ASSERT_EQ(dos::chdir("\\inside"), 0);
    dos::host::Resolved r;
    EXPECT_EQ(dos::host::resolve("readme.txt", r), 0);
    // symlink does not replace an existing name, so the old link has to go first.
    ASSERT_EQ(::unlink(t.at("c/Inside").c_str()), 0);
    ASSERT_EQ(::symlink(t.at("outside").c_str(), t.at("c/Inside").c_str()), 0);
    // outside/secret does exist, so enoent here comes from leaving the disk, not from a missing
    // file.
    EXPECT_EQ(dos::host::resolve("secret", r), dos::enoent);
    EXPECT_EQ(dos::host::resolve(".", r), dos::enoent);
}

TEST_F(Disks, NewNameKeepsItsSpelling) {
    dos::host::Resolved r;
    // The existing directory takes its host spelling, DATA becoming Data, while the new last name
    // is kept as typed.
    ASSERT_EQ(dos::host::resolve("\\DATA\\New.Lsp", r, dos::host::Last::maybenew), 0);
    EXPECT_EQ(r.host, t.at("c/Data/New.Lsp"));
    EXPECT_EQ(dos::host::resolve("\\nodir\\New.Lsp", r, dos::host::Last::maybenew), dos::enoent);
}

TEST_F(Disks, EachDiskKeepsItsCurrentDirectory) {
    t.mkdir("d/Work");
    ASSERT_EQ(dos::chdir("D:\\WORK"), 0);
    EXPECT_EQ(cwd(), "C:\\Inst") << "chdir on another disk leaves the current one";
    dos::setdisk(3);
    EXPECT_EQ(cwd(), "D:\\Work");
    dos::setdisk(2);
    EXPECT_EQ(cwd(), "C:\\Inst");
    ASSERT_EQ(dos::chdir("\\"), 0);
    EXPECT_EQ(cwd(), "C:\\");
}

TEST_F(Disks, SetdiskTakesEveryLetterUpToZ) {
    t.mkdir("a");
    t.mkdir("z");
    std::string drives = "A=" + t.at("a") + ";C=" + t.at("c") + ";Z=" + t.at("z");
    ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c")), "");
    struct Case {
        int drive, current;
    } cases[] = {{25, 25}, {0, 0}, {2, 2}, {26, 2}, {1, 2}, {-1, 2}};
    for (auto &c : cases) {
        // Back to C before each case, so that a refused number shows as 2 and not as the disk of
        // the case before.
        dos::setdisk(2);
        // What it returns is how many letters there are up to the last disk, Z here.
        EXPECT_EQ(dos::setdisk(c.drive), 26) << c.drive;
        EXPECT_EQ(dos::getdisk(), c.current) << c.drive;
    }
}

TEST_F(Disks, SetdiskIgnoresMissingDisks) {
    // Only C and D are set up here: 0, 4 and 25 are letters without a disk, the others lie outside
    // 0 to 25.
    for (int n : {-65, -1, 0, 4, 25, 26, 200}) {
        dos::setdisk(n);
        EXPECT_EQ(dos::getdisk(), 2) << n;
    }
}

TEST_F(Disks, ChdirFailureKeepsTheDirectory) {
    // Cleared so that the enoent below can only come from this chdir.
    dos::errnum = 0;
    EXPECT_EQ(dos::chdir("TAVRINK1"), -1);
    EXPECT_EQ(dos::errnum, dos::enoent);
    EXPECT_STREQ(dos::errtext(dos::errnum), "No such file or directory");
    EXPECT_EQ(dos::chdir("\\Data\\Readme.txt"), -1) << "a file is no directory";
    EXPECT_EQ(cwd(), "C:\\Inst");
}

TEST_F(Disks, GetcwdFailsWithoutTouchingTheBuffer) {
    char small[7] = "keep";
    EXPECT_EQ(dos::getcwd(small, sizeof small), nullptr) << "C:\\Inst and its NUL need 8";
    EXPECT_STREQ(small, "keep");
    char fits[8];
    EXPECT_NE(dos::getcwd(fits, sizeof fits), nullptr);
    // rmdir takes only empty directories, so Sub goes before Inst. The next buffer is large
    // enough, which leaves the missing directory as the reason for the failure.
    ASSERT_EQ(::rmdir(t.at("c/Inst/Sub").c_str()), 0);
    ASSERT_EQ(::rmdir(t.at("c/Inst").c_str()), 0);
    char buf[64] = "keep";
    EXPECT_EQ(dos::getcwd(buf, sizeof buf), nullptr) << "a directory removed from under it";
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(dos::errnum, dos::enoent);
}

TEST_F(Disks, RemoveKeepsReadOnlyFilesAndDirectories) {
    t.write("c/Inst/gone.txt", "x");
    // On the host, unlink asks for write permission on the directory, not the file, so mode 0444
    // alone would not stop a removal.
    t.write("c/Inst/ro.txt", "x", 0444);
    EXPECT_EQ(dos::remove("GONE.TXT"), 0);
    EXPECT_FALSE(t.exists("c/Inst/gone.txt"));
    EXPECT_EQ(dos::remove("gone.txt"), -1);
    EXPECT_EQ(dos::errnum, dos::enoent);
    EXPECT_EQ(dos::remove("ro.txt"), -1);
    EXPECT_EQ(dos::errnum, dos::eacces);
    EXPECT_TRUE(t.exists("c/Inst/ro.txt")) << "read-only holds for root too";
    // Sub is empty, so a host call that also removes directories would succeed on it.
    EXPECT_EQ(dos::remove("sub"), -1);
    EXPECT_TRUE(t.exists("c/Inst/Sub"));
}

struct Setup : testing::Test {
    fx::Tree t;
    void SetUp() override {
        t.mkdir("c/x");
        t.mkdir("c/nested");
        t.mkdir("d");
    }
};

TEST_F(Setup, MalformedSettingsAreNamed) {
    std::string c = "C=" + t.at("c");
    struct Case {
        std::string drives, speaker, error; // error: a part of the text, "" for none
    } cases[] = {
        {c, "none", ""},
        {c + ";", "auto", ""},
        {"c=" + t.at("c"), "wav:/tmp/x.wav", ""},
        {c + ";N=" + t.at("c/nested"), "alsa:hw:0", ""},
        {"", "none", "DOSDRIVES: no disk given"},
        {"C" + t.at("c"), "none", "DOSDRIVES: 'C"},
        {"CC=" + t.at("c"), "none", "not of the form"},
        {"1=" + t.at("c"), "none", "not of the form"},
        {c + ";C=" + t.at("d"), "none", "disk C is given twice"},
        {c + ";D=" + t.at("nothing"), "none", "is not a directory"},
        {"D=" + t.at("d"), "none", "lies on no disk"},
        {c, "beeper", "DOSSPEAKER: 'beeper'"},
        {c, "wav:", "DOSSPEAKER"},
        {c, "alsa:", "DOSSPEAKER"},
    };
    for (auto &k : cases) {
        std::string err =
            dos::host::configure(k.drives.c_str(), k.speaker.c_str(), nullptr, t.at("c/x"));
        // Finding an empty string succeeds in any text, so the cases without an error need an
        // exact comparison. The others look for a part, as messages can hold the tree's own path.
        if (k.error.empty())
            EXPECT_EQ(err, "") << k.drives << " " << k.speaker;
        else
            EXPECT_NE(err.find(k.error), std::string::npos) << err;
    }
}

TEST_F(Setup, DeepestDiskHoldsTheStartDirectory) {
    std::string drives = "C=" + t.at("c") + ";N=" + t.at("c/nested");
    // The start directory lies on both C and N. N is chosen because its directory is the deeper
    // one.
    ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c/nested")), "");
    EXPECT_EQ(dos::getdisk(), 'N' - 'A');
    ASSERT_EQ(dos::host::configure(nullptr, nullptr, nullptr, t.at("c/x")), "");
    char buf[64];
    EXPECT_STREQ(dos::getcwd(buf, sizeof buf), "C:\\") << "unset: C is the start directory";
}

TEST_F(Setup, HostPathBecomesDosPath) {
    std::string drives = "C=" + t.at("c") + ";D=" + t.at("d");
    // In a host list, separated by colons, directories on no disk and empty entries drop out: five
    // entries leave two.
    std::string path = t.at("c/x") + ":/usr/bin:" + t.at("d") + "::/bin";
    ASSERT_EQ(dos::host::configure(drives.c_str(), "none", path.c_str(), t.at("c")), "");
    EXPECT_EQ(dos::host::settings().path, (std::vector<std::string>{"C:\\x", "D:\\"}));
    // A list in DOS form keeps its entries as written: the X is not respelled after the host's x,
    // the empty entry in the middle stays, and the final semicolon adds none.
    ASSERT_EQ(dos::host::configure(drives.c_str(), "none", "C:\\X;;d:bin;", t.at("c")), "");
    EXPECT_EQ(dos::host::settings().path, (std::vector<std::string>{"C:\\X", "", "d:bin"}));
}

} // namespace
