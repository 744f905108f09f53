// DOSDRIVES=@FILE: the disks of a DOSBox configuration file, the read-only disks of its CD-ROM
// and floppy mounts, and DOSBox itself (Debian's dosbox, headless) giving a file's lines the
// same letters and finding an installation where the loader says it is.

#include "dos.h"
#include "files/disks.h"
#include "fixture.h"
#include "mounts.h"
#include "settings.h"
#include "sys.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

#ifndef DOSBOX
#define DOSBOX "" // not found when the build was configured: the checks with it skip
#endif

namespace {

// The start of a configuration file as DOSBox 0.74 writes one (config -writeconf), cut short;
// its [autoexec] section comes last and runs on to the end of the file.
const std::string preamble =
    "# This is the configuration file for DOSBox 0.74-3. (Please use the latest version of "
    "DOSBox)\n"
    "# Lines starting with a # are comment lines and are ignored by DOSBox.\n"
    "# They are used to (briefly) document the effect of each option.\n"
    "\n"
    "[sdl]\n"
    "#       fullscreen: Start dosbox directly in fullscreen. (Press ALT-Enter to go back)\n"
    "#           output: What video system to use for output.\n"
    "#                   Possible values: surface, overlay, opengl, openglnb.\n"
    "\n"
    "fullscreen=false\n"
    "output=surface\n"
    "\n"
    "[dosbox]\n"
    "# language: Select another language file.\n"
    "\n"
    "language=\n"
    "machine=svga_s3\n"
    "memsize=16\n"
    "\n"
    "[cpu]\n"
    "core=auto\n"
    "cycles=auto\n"
    "\n"
    "[autoexec]\n"
    "# Lines in this section will be run at startup.\n"
    "# You can put your MOUNT lines here.\n"
    "\n";

// The number in the file of the n-th line after the preamble.
int line(int n) {
    // The preamble ends in a line end, so its count of line ends is also its count of lines. It
    // has 27 of them, so line(1) is 28 and line(2), the one the expected errors use, is 29. Adding
    // a line to the preamble needs no change in the tests.
    return (int)std::count(preamble.begin(), preamble.end(), '\n') + n;
}

// Replaces from wherever it stands, left to right; from must not be empty, as an empty one is
// found at every position.
std::string replace(std::string text, const std::string &from, const std::string &to) {
    // The search goes on behind the text just put in. With "\n" to "\r\n" the new text holds the
    // old one again, and a search from the same place would find it forever.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// A file's text with Windows line ends.
std::string crlf(const std::string &text) {
    // Expects text with bare "\n" ends; one that already has "\r\n" would come out with "\r\r\n".
    return replace(text, "\n", "\r\n");
}

// Sets HOME for one test and puts the old value back.
struct Home {
    // Holds a value only when had is true. It is a copy, since the pointer getenv gives need not
    // survive the setenv that follows.
    std::string old;
    bool had;
    explicit Home(const std::string &dir) : had(std::getenv("HOME") != nullptr) {
        if (had)
            old = std::getenv("HOME");
        ::setenv("HOME", dir.c_str(), 1);
    }
    // A HOME that was not set is removed again rather than left empty, because the two are
    // different to whoever reads it next.
    ~Home() {
        if (had)
            ::setenv("HOME", old.c_str(), 1);
        else
            ::unsetenv("HOME");
    }
};

// Runs DOSBox headless on the configuration files, in host directory cwd, with HOME at home.
// Its own exit status says nothing; its batch writes the answers into a file. A DOSBox that
// hangs is ended by timeout.
int dosbox(const std::string &cwd, const std::string &home, const std::vector<std::string> &confs) {
    // After 120 seconds timeout sends its ordinary signal, and 10 seconds later a kill that cannot
    // be ignored. Either way the status is then not 0, which the callers assert.
    std::vector<std::string> args = {"timeout", "-k", "10", "120", DOSBOX};
    // The order of confs matters: DOSBox runs the [autoexec] lines of several files one after
    // another, so the file that mounts comes before the one that looks at the mounted disks.
    for (auto &c : confs) {
        args.push_back("-conf");
        args.push_back(c);
    }
    // SDL's dummy drivers need neither a screen nor a sound device. HOME goes to the child alone;
    // the test's own process keeps its value.
    return fx::spawn(args, cwd, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + home})
        .status;
}

// One line at a time, with no file and no disk check: the directories need not exist, and a
// relative one such as dos/c stays as written. Case counts for the type but not for the option, so
// "-T cdrom" mounts and "-t CDROM" does not. Place counts too: "-label DATA" before the letter
// spoils the line, behind the directory it does not. In "mount c -u" the second word is taken as
// the directory, whatever it looks like.
TEST(MountLine, ReadsWhatDosboxMounts) {
    Home home("/home/u");
    struct Case {
        const char *line;
        char letter; // 0: DOSBox mounts nothing for it
        const char *dir;
        // Expected true for the types cdrom and floppy, false for dir and for a line without a
        // type.
        bool readonly;
    } cases[] = {
        {"mount c /home/u/dos", 'C', "/home/u/dos", false},
        {"MOUNT d: /x", 'D', "/x", false},
        {"MoUnT G: /x", 'G', "/x", false},
        {"@mount e /x", 'E', "/x", false},
        {"@ mount f /x", 'F', "/x", false},
        {"mount.com c /x", 'C', "/x", false},
        {"Z:\\MOUNT c /x", 'C', "/x", false},
        {"mount \"c\" /x", 'C', "/x", false},
        {"mount c  /x  extra words", 'C', "/x", false},
        {"mount c \"/dos games/c\"", 'C', "/dos games/c", false},
        {"mount c \"/dos games", 'C', "/dos games", false},
        {"mount c \"/x\"y", 'C', "/x", false},
        {"mount c /x\"y\"", 'C', "/x\"y\"", false},
        {"mount c /x/\"a b\"", 'C', "/x/\"a", false},
        {"mount c ~", 'C', "/home/u", false},
        {"mount c ~/dos", 'C', "/home/u/dos", false},
        {"mount c \"~/dos\"", 'C', "/home/u/dos", false},
        {"mount c ~/", 'C', "/home/u/", false},
        {"mount c ~root/dos", 'C', "/root/dos", false},
        {"mount c ~no-such-user/dos", 'C', "~no-such-user/dos", false},
        {"mount c dos/c", 'C', "dos/c", false},
        {"mount -t cdrom d /cd", 'D', "/cd", true},
        {"mount d /cd -t cdrom -label GAMES -usecd 0", 'D', "/cd", true},
        {"mount -T cdrom d /cd", 'D', "/cd", true},
        {"mount a /fl -t floppy", 'A', "/fl", true},
        {"mount c /x -t dir", 'C', "/x", false},
        {"mount d /cd -t cdrom -t dir", 'D', "/cd", true}, // the first -t holds
        {"mount c /x -t", 'C', "/x", false},
        {"mount c /x -label DATA -freesize 100", 'C', "/x", false},
        {"mount -freesize 100 c /x", 'C', "/x", false},
        {"mount -SIZE 512,127,16513,1700 c /x", 'C', "/x", false},
        {"mount -t CDROM d /cd", 0, "", false},
        {"mount -t iso d /cd", 0, "", false},
        {"mount -t cdrom -t floppy d /cd", 0, "", false},
        {"mount -label DATA c /x", 0, "", false},
        {"mount -ioctl -t cdrom d /cd", 0, "", false},
        {"mount -foo c /x", 0, "", false},
        {"mount -u c", 0, "", false},
        {"mount -label DATA -u c", 0, "", false},
        {"mount c /x -u", 'C', "/x", false},
        {"mount c -u", 'C', "-u", false},
        {"mount\tc\t/x", 0, "", false},
        {"mount c\t/x", 0, "", false},
        {"mount c:\\ /x", 0, "", false},
        {"mount cc /x", 0, "", false},
        {"mount 1 /x", 0, "", false},
        {"mount c:/x", 0, "", false},
        {"mount \"c /x\"", 0, "", false},
        {"mount \"\" /x", 0, "", false},
        {"mount c", 0, "", false},
        {"mount", 0, "", false},
        {"imgmount d /cd.iso -t iso", 0, "", false},
        {"mounts c /x", 0, "", false},
        {"echo mount c /x", 0, "", false},
        {"rem mount c /x", 0, "", false},
        {"z:", 0, "", false},
        {"cd \\games", 0, "", false},
        {"", 0, "", false},
    };
    for (auto &k : cases) {
        // A new Mount for each row, so that nothing an earlier line filled in can make a later one
        // pass.
        dos::host::Mount m;
        bool got = dos::host::mountline(k.line, m);
        EXPECT_EQ(got, k.letter != 0) << k.line;
        // The fields are compared only when a mount was both expected and found; a disagreement
        // has been reported just above.
        if (!got || !k.letter)
            continue;
        EXPECT_EQ(m.letter, k.letter) << k.line;
        EXPECT_EQ(m.dir, k.dir) << k.line;
        EXPECT_EQ(m.readonly, k.readonly) << k.line;
        // The line is kept whole, with its "@", quotes and surplus words, because the setup errors
        // quote it.
        EXPECT_EQ(m.text, k.line);
    }
}

// -label and its value, after the directory: the disk's volume label.
TEST(MountLines, LabelIsTheWordAfterItsOption) {
    // An option at the end of the line has no value and leaves the label empty, yet the line still
    // mounts. Quotes keep a blank within the label, and the option's name may be in capitals.
    struct Case {
        const char *line, *label;
    } cases[] = {
        {"mount c /x -label DATA", "DATA"},
        {"mount c /x -LABEL \"my disk\" -freesize 100", "my disk"},
        {"mount d /cd -t cdrom -label GAMES -usecd 0", "GAMES"},
        {"mount c /x -label", ""}, // no value
        {"mount c /x", ""},
        {"mount c /x -usecd -label", ""},
    };
    for (auto &k : cases) {
        dos::host::Mount m;
        ASSERT_TRUE(dos::host::mountline(k.line, m)) << k.line;
        EXPECT_EQ(m.label, k.label) << k.line;
    }
}

// Disks from configuration files in a tree: "$" stands for the tree's directory in the
// files' texts, in DOSDRIVES and in the expected errors. The installer starts in c/INST.
struct ConfigFiles : testing::Test {
    fx::Tree t;
    // There is deliberately no directory "nothing" here. A line that names it makes configure fail
    // if it is taken as a mount, so the tables use it in lines that must be passed over.
    void SetUp() override {
        for (const char *dir :
             {"c/INST", "d", "with blank", "home/dos", "cd", "fl", "rel", "other", "conf"})
            t.mkdir(dir);
    }
    std::string expand(const std::string &text) const {
        return replace(text, "$", t.dir);
    }
    // The disks as "letter: directory below the tree", " ro" for a read-only one.
    std::map<char, std::string> disks() const {
        std::map<char, std::string> out;
        const dos::host::Disks &d = dos::host::disks();
        // Index 0 is A and 25 is Z. Going through them all lets a comparison also catch a disk
        // that should not be there.
        for (int i = 0; i < 26; i++) {
            const dos::host::Disk &disk = d.disk[i];
            // A root below the tree loses the tree's path and the slash behind it, so "$/cd"
            // mounted as a CD-ROM becomes "cd ro". A root elsewhere stays whole and shows up in
            // the failure message.
            if (disk.present)
                out[(char)('A' + i)] =
                    disk.root.substr(disk.root.find(t.dir) == 0 ? t.dir.size() + 1 : 0) +
                    (disk.readonly ? " ro" : "");
        }
        return out;
    }
};

// Whole files through configure. A header that DOSBox does not know leaves the section before it
// in force: a mount under [ne2000] after [autoexec] counts, one under [serial] does not, and a
// later [AUTOEXEC] opens the section again. A letter given as L=/dir is settled wherever it stands
// in DOSDRIVES, so the files' lines for it are dropped without a check of their directory or of a
// double mount.
TEST_F(ConfigFiles, GiveTheDisksOfTheirMountLines) {
    const std::string file = "@$/conf/dosbox.conf";
    struct Case {
        const char *what;
        // In drives, entries are parted by ";" and "@" leads in a file's name; an empty entry at
        // the end is accepted.
        std::string drives, text, more; // more: conf/more.conf, when not empty
        std::map<char, std::string> disks;
    } cases[] = {
        {"as DOSBox writes it",
         file,
         preamble + "mount c $/c\nmount d $/d\nc:\n",
         "",
         {{'C', "c"}, {'D', "d"}}},
        {"Windows line ends, blanks and tabs",
         file,
         crlf(preamble + "  mount c $/c  \n\tMOUNT d: $/d\t\n \t@mount E \"$/with blank\"\n"),
         "",
         {{'C', "c"}, {'D', "d"}, {'E', "with blank"}}},
        {"options",
         file,
         preamble + "mount -t cdrom r $/cd\nmount a $/fl -t floppy\n"
                    "mount c $/c -t dir -label DRIVE_C\nmount -freesize 100 d $/d\n",
         "",
         {{'A', "fl ro"}, {'C', "c"}, {'D', "d"}, {'R', "cd ro"}}},
        {"CD-ROM letters adjoin",
         file + ";@$/conf/more.conf",
         preamble + "mount -t cdrom k $/cd\nmount -t cdrom j $/cd\nmount -t cdrom l $/cd\n"
                    "mount -t cdrom n $/nothing\nmount -t floppy a $/fl\nmount c $/c\n",
         "[autoexec]\nmount -t cdrom b $/nothing\nmount -t cdrom i $/cd\n",
         {{'A', "fl ro"},
          {'C', "c"},
          {'I', "cd ro"},
          {'J', "cd ro"},
          {'K', "cd ro"},
          {'L', "cd ro"}}},
        {"home and the start directory",
         file,
         preamble + "mount c ~/../c\nmount h ~/dos\nmount r ../../rel\n",
         "",
         {{'C', "c"}, {'H', "home/dos"}, {'R', "rel"}}},
        {"lines DOSBox mounts nothing for",
         file,
         preamble + "imgmount d $/d/cd.iso -t iso\nmount -u c\nz:\ncd \\games\n"
                    "echo mount x $/nothing\nmount\tq\t$/nothing\nmount -t iso q $/nothing\n"
                    "mount -label x q $/nothing\nrem mount q $/nothing\n# mount q $/nothing\n"
                    "% mount q $/nothing\nmount c $/c\nkeyb gr\n",
         "",
         {{'C', "c"}}},
        {"other sections",
         file,
         "[dos]\nxms=true\nmount q $/nothing\n" + preamble +
             "mount c $/c\n[serial]\nserial1=dummy\nmount q $/nothing\n[AUTOEXEC]\nmount d $/d\n"
             "[Serial]\nmount r $/nothing\n[other]\nmount r $/nothing\n",
         "",
         {{'C', "c"}, {'D', "d"}}},
        {"sections DOSBox does not know",
         file,
         "[other]\nmount q $/nothing\n" + preamble + "[ne2000]\nmount c $/c\n",
         "",
         {{'C', "c"}}},
        {"L=/dir entries win",
         "C=$/c;" + file + ";E=$/rel",
         preamble + "mount c $/nothing\nmount c $/other\nmount d $/d\nmount e $/d\n",
         "",
         {{'C', "c"}, {'D', "d"}, {'E', "rel"}}},
        {"L=/dir entries win from behind",
         file + ";c=$/c",
         preamble + "mount c $/other\nmount d $/d\n",
         "",
         {{'C', "c"}, {'D', "d"}}},
        {"a file name from the start directory",
         "@../../conf/dosbox.conf;",
         preamble + "mount c $/c\n",
         "",
         {{'C', "c"}}},
        {"two files",
         file + ";@$/conf/more.conf",
         preamble + "mount c $/c\n",
         crlf(preamble + "mount d $/d\n"),
         {{'C', "c"}, {'D', "d"}}},
    };
    // The rows share one tree and one process. Each configure must therefore replace the disks of
    // the row before, or a letter left over would break the comparison.
    for (auto &k : cases) {
        // Lives for one row. "~/../c" then leads from home back to the tree's c, and the expected
        // root shows that the ".." is resolved.
        Home home(t.at("home"));
        t.write("conf/dosbox.conf", expand(k.text));
        // Rows without a second file do not name more.conf either, so one left by an earlier row
        // is not read.
        if (!k.more.empty())
            t.write("conf/more.conf", expand(k.more));
        std::string drives = expand(k.drives);
        // An empty answer means success, anything else is the error's text. The last argument is
        // the start directory, from which relative names count: "../../rel" from c/INST is the
        // tree's rel.
        EXPECT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c/INST")), "")
            << k.what;
        EXPECT_EQ(disks(), k.disks) << k.what;
        char buf[64];
        // The current directory follows from the start directory, which lies on C in each row.
        // Lines such as "z:" and "cd \games" in the file do not move it.
        EXPECT_STREQ(dos::getcwd(buf, sizeof buf), "C:\\INST") << k.what;
    }
}

// An error in a mount line gives the file, the line's number and the line without the blanks
// around it, then the reason. A file that yields no mount at all is an error of its own, as is a
// start directory outside the mounted disks.
TEST_F(ConfigFiles, SetupErrorsNameTheFileAndItsLine) {
    const std::string file = "@$/conf/dosbox.conf";
    struct Case {
        std::string drives, text, more, error;
    } cases[] = {
        {"@$/conf/none.conf", "", "", "DOSDRIVES: $/conf/none.conf cannot be read"},
        {"@$/conf", "", "", "DOSDRIVES: $/conf cannot be read"},
        {"C=$/c;@", "", "", "DOSDRIVES: '@' names no file"},
        {file, preamble + "imgmount d x.iso -t iso\nmount -u c\nmount cc $/c\n", "",
         "DOSDRIVES: $/conf/dosbox.conf has no mount line in [autoexec]"},
        {file, "[dos]\nmount c $/c\n", "",
         "DOSDRIVES: $/conf/dosbox.conf has no mount line in [autoexec]"},
        {file, "", "", "DOSDRIVES: $/conf/dosbox.conf has no mount line in [autoexec]"},
        {file, preamble + "mount c $/c\nmount C: $/d\n", "",
         "DOSDRIVES: $/conf/dosbox.conf:" + std::to_string(line(2)) +
             ": 'mount C: $/d': disk C is mounted twice"},
        {file, crlf(preamble + "mount c $/c\n\tmount d $/nothing  \n"), "",
         "DOSDRIVES: $/conf/dosbox.conf:" + std::to_string(line(2)) +
             ": 'mount d $/nothing': $/nothing is not a directory"},
        {file, preamble + "mount c $/c\nmount d $/conf/dosbox.conf\n", "",
         "DOSDRIVES: $/conf/dosbox.conf:" + std::to_string(line(2)) +
             ": 'mount d $/conf/dosbox.conf': $/conf/dosbox.conf is not a directory"},
        {file + ";@$/conf/more.conf", preamble + "mount c $/c\n", "[autoexec]\nmount c $/d\n",
         "DOSDRIVES: $/conf/more.conf:2: 'mount c $/d': disk C is mounted twice"},
        {file, preamble + "mount d $/d\n", "",
         "DOSDRIVES: the start directory $/c/INST lies on no disk"},
    };
    for (auto &k : cases) {
        t.write("conf/dosbox.conf", expand(k.text));
        // Written in each row, even when empty, so no mount line of an earlier row is left in it.
        t.write("conf/more.conf", expand(k.more));
        std::string drives = expand(k.drives);
        EXPECT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c/INST")),
                  expand(k.error));
    }
}

// Reads of the file through the platform's table of host calls: interrupted and short, or
// failing.
struct Reads {
    // Static, because the table of calls takes a plain function with no object to hold state. The
    // count runs on from one configure to the next.
    static inline int calls = 0;
    static inline bool broken = false;
    static ssize_t read(int fd, void *p, size_t n) {
        // Comes before the count, so every read fails while broken is set. EIO is a lasting error,
        // unlike the EINTR below, after which the caller has to try again.
        if (broken) {
            errno = EIO;
            return -1;
        }
        // Call 0 is interrupted, call 1 delivers, call 2 is interrupted, and so on: no read
        // succeeds twice running.
        if (calls++ % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        // At most 7 bytes a time and never more than the caller has room for. A mount line thus
        // arrives in pieces, and the end of the file is still reported as 0 bytes.
        return sys::libc().read(fd, p, std::min<size_t>(n, 7));
    }
};

TEST_F(ConfigFiles, AnInterruptedReadGoesOnAndAFailingOneIsNamed) {
    t.write("conf/dosbox.conf", expand(preamble + "mount c $/c\nmount d $/d\n"));
    std::string drives = expand("@$/conf/dosbox.conf");
    sys::Override seam;
    seam.calls.read = Reads::read;
    Reads::broken = false;
    ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c/INST")), "");
    // The same disks as from an undisturbed read: a piece lost or doubled at one of the seams
    // would garble the text.
    EXPECT_EQ(disks(), (std::map<char, std::string>{{'C', "c"}, {'D', "d"}}));
    // File and DOSDRIVES are unchanged from the good run, so only the failing read can account for
    // the error.
    Reads::broken = true;
    EXPECT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c/INST")),
              expand("DOSDRIVES: $/conf/dosbox.conf cannot be read"));
    // The flag outlives the test. The check above is an EXPECT and not an ASSERT, so this line is
    // reached even when it fails.
    Reads::broken = false;
}

// The same steps on a plain disk and on the two read-only kinds. The plain one shows that the
// steps do change a disk when nothing forbids it. E may be a CD-ROM as well because its letter
// adjoins D.
TEST_F(ConfigFiles, CdromAndFloppyDisksRefuseEveryChange) {
    t.write("conf/dosbox.conf",
            expand(preamble + "mount c $/c\nmount d $/cd -t cdrom\nmount a $/fl -t floppy\n"
                              "mount -t cdrom e /\n"));
    for (const char *dir : {"c", "cd", "fl"})
        t.write(std::string(dir) + "/old.txt", "old");
    std::string drives = expand("@$/conf/dosbox.conf");
    ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c/INST")), "");
    struct Case {
        char letter;
        const char *dir;
        bool readonly;
    } cases[] = {{'C', "c", false}, {'D', "cd", true}, {'A', "fl", true}};
    // The order within a row counts: old.txt has to be there to be cut, and is removed only after
    // its contents were looked at.
    for (auto &k : cases) {
        std::string at = std::string(1, k.letter) + ":\\";
        std::string dir = k.dir;
        // Cleared for each row, so the value read at its end belongs to this disk; on the plain
        // one it must still be 0 after all the changes.
        dos::errnum = 0;
        dos::ofstream made((at + "new.txt").c_str());
        made << "new";
        made.close();
        // Asked after close, so that an error in writing out the buffer would count too.
        EXPECT_EQ(made.fail(), k.readonly) << at;
        EXPECT_EQ(t.exists(dir + "/new.txt"), !k.readonly) << at;
        // Opening for output empties an existing file. On C the host's old.txt ends up empty
        // although it was named in capitals; on the others it keeps "old".
        dos::ofstream cut((at + "OLD.TXT").c_str());
        cut.close();
        EXPECT_EQ(t.read(dir + "/old.txt"), k.readonly ? "old" : "") << at;
        EXPECT_EQ(dos::remove((at + "old.txt").c_str()), k.readonly ? -1 : 0) << at;
        EXPECT_EQ(t.exists(dir + "/old.txt"), k.readonly) << at;
        EXPECT_EQ(dos::errnum, k.readonly ? dos::eacces : 0) << at;
        EXPECT_EQ(dos::chdir(at.c_str()), 0) << "a read-only disk is still read";
    }
    // The floppy's row left eacces behind, which would let the last check pass by itself.
    dos::errnum = 0;
    dos::ofstream top("E:\\NEW.TXT");
    EXPECT_TRUE(top.fail());
    EXPECT_EQ(dos::errnum, dos::eacces) << "a new name at the root of the host's root too";
}

// DOSBox and configure get the same file, start directory and HOME, and their letters are
// compared. Letters that must not be mounted have marks too, so one mounted by mistake is seen on
// either side.
TEST_F(ConfigFiles, DosboxMountsTheSameLetters) {
    if (!*DOSBOX)
        GTEST_SKIP() << "dosbox was not found when the build was configured";
    // One directory a letter, each with a mark that DOSBox looks for; the lines that must give
    // a disk and those that must not, in the file's forms, side by side.
    const char *lines[] = {
        "MOUNT d: $/m/d",
        "@mount e $/m/e",
        "  @ mount f $/m/f  ",
        "mount.com g $/m/g",
        "Z:\\MOUNT h $/m/h",
        "mount \"i\" \"$/m/i i\" extra",
        "mount -t cdrom j $/m/j",
        "mount k $/m/k -t floppy -label K",
        "mount -T cdrom l $/m/l -usecd 0",
        "mount -freesize 10 m $/m/m",
        "mount n ~/n",
        "mount o ../../m/o",
        "mount -label X p $/m/p",
        "mount -t CDROM q $/m/q",
        "mount -t cdrom -t floppy r $/m/r",
        "mount\ts\t$/m/s",
        "mount t\t$/m/t",
        "mount u:\\ $/m/u",
        "mount -foo v $/m/v",
        "mount w $/m/w -u",
        "mount -ioctl -t cdrom x $/m/x",
        "mounts y $/m/y",
        "# mount a $/m/a",
        "% mount a $/m/a",
        "[serial]",
        "mount a $/m/a",
        "[ne2000]",
        "mount b $/m/b",
        "[AUTOEXEC]",
        "mount \"$/m/b\"",
    };
    // C comes first and stays writable: it holds the start directory and takes the file of
    // answers.
    std::string text = preamble + "mount c $/c\n";
    for (const char *l : lines)
        text += std::string(l) + "\n";
    t.write("conf/dosbox.conf", expand(crlf(text)));
    std::string check = "[autoexec]\n";
    // Up to Y only, as Z is the drive DOSBox keeps for itself.
    for (char l = 'A'; l <= 'Y'; l++) {
        std::string dir = l == 'N'   ? "home/n"
                          : l == 'I' ? "m/i i"
                                     : "m/" + std::string(1, l | 0x20);
        t.write(l == 'C' ? "c/MARK" : dir + "/MARK", "");
        // For D this reads "if exist D:\MARK echo D>>C:\OUT.TXT". The letters are asked for in the
        // alphabet's order, so the answers come in that order too.
        check += std::string("if exist ") + l + ":\\MARK echo " + l + ">>C:\\OUT.TXT\n";
    }
    // Without exit DOSBox would wait at its prompt until timeout ends it, and the status would no
    // longer be 0.
    t.write("check.conf", check + "exit\n");
    ASSERT_EQ(dosbox(t.at("c/INST"), t.at("home"), {t.at("conf/dosbox.conf"), t.at("check.conf")}),
              0);
    std::string dosboxs;
    // Drops the line ends and keeps the letters alone.
    for (char c : t.read("c/OUT.TXT"))
        if (c >= 'A' && c <= 'Z')
            dosboxs += c;

    // DOSBox had its HOME from the call above; configure reads that of this process.
    Home home(t.at("home"));
    std::string drives = expand("@$/conf/dosbox.conf");
    ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c/INST")), "");
    std::string ours;
    // A map goes through its keys in ascending order, which makes the two strings comparable as
    // they are.
    for (auto &[letter, dir] : disks())
        ours += letter;
    EXPECT_EQ(ours, dosboxs);
    // A fixed answer as well, since two sides that fail alike would still agree. L is missing
    // although its line is in order: the first CD-ROM is J, and K between them is a floppy.
    EXPECT_EQ(ours, "CDEFGHIJKMNOW") << "the lines that give a disk";
}

// A host directory's entries and the files' contents, in one text.
std::string contents(const fx::Tree &t, const std::string &dir) {
    std::string text;
    // An entry with nothing to list below it is given as name=contents, one with entries as name/.
    // It does not go deeper, so a change further down would not show.
    for (auto &name : t.list(dir))
        text +=
            name + (t.list(dir + "/" + name).empty() ? "=" + t.read(dir + "/" + name) : "/") + "\n";
    return text;
}

// The changes are tried by a DOS program run under the loader, and the exit code it gives is
// checked against what the host's directory looks like afterwards.
TEST(ReadOnlyDisks, DosProgramsCannotChangeThem) {
    fx::Tree t;
    t.write("c/RODISK.COM", fx::Tree::slurp(DOS_PROGRAMS_DIR "/rodisk.com"));
    struct Case {
        const char *type, *set;
        // Thus 0x80 is a good read with no change refused, 0xFF a good read with all seven
        // refused, and 0x8F one with the lowest four refused.
        int code; // rodisk: a bit for each change refused with 5, bit 7 for the read
    } cases[] = {
        {"", "a", 0x80},           {"", "b", 0x80},          {" -t dir", "a", 0x80},
        {" -t cdrom", "a", 0xFF},  {" -t cdrom", "b", 0x8F}, {" -t floppy", "a", 0xFF},
        {" -t floppy", "b", 0x8F}, {"", "c", 0x80},          {" -t cdrom", "c", 0xFF},
        {" -t floppy", "c", 0xFF},
    };
    int n = 0;
    for (auto &k : cases) {
        // Each row has a disk and a file of its own, d0 and d0.conf for the first, because the
        // rows on plain disks alter theirs.
        std::string disk = "d" + std::to_string(n++), conf = disk + ".conf";
        // Each file holds its own name, so contents also shows when one was renamed or
        // overwritten.
        for (const char *file : {"OLD.TXT", "KILL.TXT", "READ.TXT"})
            t.write(disk + "/" + file, file);
        t.mkdir(disk + "/OLDDIR");
        t.write(conf,
                preamble + "mount c " + t.at("c") + "\nmount d " + t.at(disk) + k.type + "\n");
        std::string before = contents(t, disk);
        // Started in the root of the disk under test, which is mounted as D; the program itself
        // comes from C.
        int status = fx::spawn({DOSRUN, "C:\\RODISK.COM", k.set}, t.at(disk),
                               {"DOSDRIVES=@" + t.at(conf), "DOSSPEAKER=none"})
                         .status;
        EXPECT_EQ(status, k.code) << k.type << " " << k.set;
        // The seven lower bits are the refusals. With any of them set the disk must be as before;
        // with none it must differ, which proves that the program really attempted its changes.
        if (k.code & 0x7F)
            EXPECT_EQ(contents(t, disk), before) << k.type << " " << k.set;
        else
            EXPECT_NE(contents(t, disk), before) << k.type << " " << k.set;
    }
}

// The installer started in c/INST with the answer d and DOSDRIVES=@FILE.
struct InstallFromConfig : testing::Test {
    fx::Install inst;
    // Input, home and start directory are the same for each test; only DOSDRIVES varies.
    fx::Result run(const std::string &drives) {
        return fx::run(inst.at("c/INST"), "d\n",
                       {"DOSDRIVES=" + drives, "DOSSPEAKER=none", "PATH=/usr/bin:/bin",
                        "HOME=" + inst.at("home")});
    }
};

// The errors of configure as the user meets them: status 2, the message on stderr behind the
// program's name, and nothing done yet.
TEST_F(InstallFromConfig, SetupErrorsStopBeforeAnything) {
    struct Case {
        // An empty text stands for a file that does not exist. The message quotes the line as
        // written, "~/nothing", but names the directory it leads to.
        std::string text, line; // line: how stderr's one line begins
    } cases[] = {
        {"", "zozorozu: DOSDRIVES: " + inst.at("none.conf") + " cannot be read"},
        {preamble + "imgmount d x.iso\n",
         "zozorozu: DOSDRIVES: " + inst.at("dosbox.conf") + " has no mount line in [autoexec]"},
        {crlf(preamble + "mount c " + inst.at("c") + "\nmount c " + inst.at("d") + "\n"),
         "zozorozu: DOSDRIVES: " + inst.at("dosbox.conf") + ":" + std::to_string(line(2)) +
             ": 'mount c " + inst.at("d") + "': disk C is mounted twice"},
        {crlf(preamble + "mount c " + inst.at("c") + "\nmount d ~/nothing\n"),
         "zozorozu: DOSDRIVES: " + inst.at("dosbox.conf") + ":" + std::to_string(line(2)) +
             ": 'mount d ~/nothing': " + inst.at("home/nothing") + " is not a directory"},
    };
    for (auto &k : cases) {
        std::string file = k.text.empty() ? inst.at("none.conf") : inst.at("dosbox.conf");
        if (!k.text.empty())
            inst.write("dosbox.conf", k.text);
        fx::Result r = run("@" + file);
        EXPECT_EQ(r.status, 2);
        // Compared whole, so a second line on stderr would fail.
        EXPECT_EQ(r.err, k.line + "\n");
    }
    // Looked at once after the loop, for the runs of all the rows together.
    EXPECT_EQ(inst.log(), std::vector<std::string>{}) << "no tool ran";
    EXPECT_EQ(inst.list("d"), std::vector<std::string>{});
}

// The setup itself is valid here, so the run gets as far as creating the loader and ends with
// status 1, not the 2 of a setup error.
TEST_F(InstallFromConfig, LoaderIsRefusedOnACdrom) {
    inst.write("dosbox.conf",
               preamble + "mount c " + inst.at("c") + "\nmount d " + inst.at("d") + " -t cdrom\n");
    fx::Result r = run("@" + inst.at("dosbox.conf"));
    EXPECT_EQ(r.status, 1);
    // Only the first line is compared; the rest of stderr may tell of what failed after it.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "Error : \\TAVRINK1\\put-kelm.lsp: Permission denied");
    EXPECT_FALSE(inst.exists("d/TAVRINK1/put-kelm.lsp"));
    // The fixture's d starts out empty, so this file came there during the run: whatever put it
    // there was not held back by the read-only mount.
    EXPECT_TRUE(inst.exists("d/TAVRINK1/vizav.exe")) << "the tools could not be removed";
}

TEST_F(InstallFromConfig, DosboxFindsTheInstallationAtTheLoadersLetter) {
    if (!*DOSBOX)
        GTEST_SKIP() << "dosbox was not found when the build was configured";
    // The destination disk under a name with a blank, one disk from HOME, one from the start
    // directory: DOSBox and the installer, both started in C:\INST, must agree on them all.
    inst.mkdir("dos games/d");
    inst.mkdir("home/cd");
    inst.mkdir("rel");
    // Several forms in one file: quotes around a name with a blank, a tab in front, blanks behind,
    // "~", a relative name and Windows line ends. DOSBox and the installer must both cope with
    // them.
    std::string conf = crlf(
        preamble + "mount c \"" + inst.at("c") + "\"\n" + "\tmount d \"" + inst.at("dos games/d") +
        "\"  \n" + "mount e ~/cd -t cdrom -label TAVRINK\n" + "mount f ../../rel\n" + "c:\n");
    inst.write("dosbox.conf", conf);
    fx::Result r = run("@" + inst.at("dosbox.conf"));
    // Comes before the status, so that a failed run shows its message.
    ASSERT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(inst.read("dosbox.conf"), conf) << "the file is never written";
    EXPECT_EQ(inst.list("d"), std::vector<std::string>{}) << "the fixture's own D is not used";
    // The compiler stand-in copies the loader: its letter stands after the first quote.
    std::string bi4 = inst.read("dos games/d/TAVRINK1/put-kelm.bi4");
    // The expected start is 31 characters long, at 0 to 30, so the character at 31 is the drive
    // letter.
    ASSERT_EQ(bi4.substr(0, 31), "(defun put-kelm ()(setq put00 \"");
    std::string letter(1, bi4[31]);
    EXPECT_EQ(letter, "D");

    // Uses the letter found in the loader and not a fixed D, so DOSBox is asked about the place
    // the loader will really look in.
    std::string at = letter + ":\\TAVRINK1\\", check = "[autoexec]\n";
    // Each piece completes a line such as "if exist D:\TAVRINK1\PUT-KELM.BI4 echo
    // loader>>C:\INST\RESULT.TXT".
    for (const char *seen :
         {"PUT-KELM.BI4 echo loader", "KELM0.BI4 echo package", "VIZAV.EXE echo tools"})
        check += "if exist " + at + seen + ">>C:\\INST\\RESULT.TXT\n";
    inst.write("check.conf", check + "if exist F:\\MARK echo rel>>C:\\INST\\RESULT.TXT\nexit\n");
    inst.write("rel/MARK", "");
    ASSERT_EQ(
        dosbox(inst.at("c/INST"), inst.at("home"), {inst.at("dosbox.conf"), inst.at("check.conf")}),
        0);
    // "tools" must be missing: the installer removes them when it is done. "rel" shows that DOSBox
    // took the relative directory from the same start as the installer.
    EXPECT_EQ(inst.read("c/INST/RESULT.TXT"), "loader\r\npackage\r\nrel\r\n");
}

} // namespace
