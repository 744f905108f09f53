// The DOS machine against DOSBox: each DOS test program of the table runs under DOSBox and
// under ours (dosrun, as the installer runs its tools) on a disk of its own with the same
// files, and the two must agree on the exit code, the text the program showed and the files
// it left. Where DOSBox is known to be wrong or different by design, the case says why, is
// compared on what is still comparable, and ours is held to the right answer instead.

#include "dosbox.h"
#include "fixture.h"
#include "term.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/time.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string progs = DOS_PROGRAMS_DIR;

// A file put on the disk before the run: its name on the host, contents, mode and, when not
// 0, its modification time as local time YYYYMMDDhhmmss.
struct File {
    std::string name;
    std::string text;
    unsigned mode = 0644;
    long long stamp = 0;
};

// What both runs are compared on.
enum : unsigned { code = 1, out = 2, files = 4, all = code | out | files };

// What one run gave: exit code, the screen's text (rows, trailing blanks and empty rows at
// the end dropped) and the files on the disk afterwards (names in lower case).
struct Side {
    int code = -1;
    std::string screen;
    std::map<std::string, std::string> files;
};

struct Case {
    const char *name;
    const char *program; // image in DOS_PROGRAMS_DIR, put on C:\ in upper case
    std::vector<std::string> args;
    std::vector<File> disk = {};
    std::vector<const char *> more = {}; // other images on C:\, for exec
    std::string input = "";              // standard input
    // Where DOSBox is not the reference: why, and what is compared all the same.
    const char *differs = "";
    unsigned compare = all;
    std::vector<int> skip = {}; // with out: rows of the screen left out
    int rows = 0;               // with out: only the first rows of the screen (0: all of it)
    bool fold = false;          // with out: compared without regard to case
    // What ours must show beyond the comparison, where DOSBox gets it wrong.
    std::function<void(const Side &)> ours = {};
    bool floppy = false; // the test's floppy image (made by floppy()) as A:
};

std::string lower(std::string s) {
    for (auto &c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
}

std::string upper(std::string s) {
    for (auto &c : s)
        c = (char)std::toupper((unsigned char)c);
    return s;
}

// The rows of a screen, joined by LF, without the empty rows at its end.
std::string rowsof(const term::Screen &s) {
    std::string text;
    for (int r = 1; r <= s.rows; r++)
        text += s.text(r) + "\n";
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0)
        text.pop_back();
    return text == "\n" ? "" : text;
}

// The text as a DOS console shows the bytes a program wrote (CR, LF, TAB and BS as DOS's
// teletype takes them): LF alone goes down a row in the same column, as on DOS.
std::string shown(const std::string &bytes) {
    term::Screen s(80, 25);
    s.feed(bytes);
    return rowsof(s);
}

// The end of the row that starts at at: after its LF, or the end of the text.
size_t rowend(const std::string &text, size_t at) {
    size_t lf = text.find('\n', at);
    return lf == std::string::npos ? text.size() : lf + 1;
}

// The screen's text as compared: its first rows (all with 0), less the rows skipped, each
// marked with its number.
std::string compared(const std::string &text, int rows, const std::vector<int> &skip) {
    std::string out;
    size_t at = 0;
    for (int row = 1; at < text.size() && (rows == 0 || row <= rows); row++) {
        size_t end = rowend(text, at);
        if (std::find(skip.begin(), skip.end(), row) == skip.end())
            out += std::to_string(row) + ": " + text.substr(at, end - at);
        at = end;
    }
    return out;
}

// Row n of the screen's text, without its LF.
std::string row(const std::string &text, int n) {
    size_t at = 0;
    for (int i = 1; i < n && at < text.size(); i++)
        at = rowend(text, at);
    std::string r = text.substr(at, rowend(text, at) - at);
    return r.empty() || r.back() != '\n' ? r : r.substr(0, r.size() - 1);
}

void stamp(const std::string &path, long long when) {
    std::tm t{};
    t.tm_year = (int)(when / 10000000000LL) - 1900;
    t.tm_mon = (int)(when / 100000000 % 100) - 1;
    t.tm_mday = (int)(when / 1000000 % 100);
    t.tm_hour = (int)(when / 10000 % 100);
    t.tm_min = (int)(when / 100 % 100);
    t.tm_sec = (int)(when % 100);
    t.tm_isdst = -1;
    timeval tv[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
    ::utimes(path.c_str(), tv);
}

// A disk with the case's program and files on it.
void fill(const fx::Tree &disk, const Case &c) {
    for (auto img : c.more)
        fs::copy_file(progs + "/" + img, disk.at(upper(img)));
    fs::copy_file(progs + "/" + c.program, disk.at(upper(c.program)),
                  fs::copy_options::overwrite_existing);
    for (auto &f : c.disk) {
        if (f.name.back() == '/') {
            disk.mkdir(f.name);
            continue;
        }
        disk.write(f.name, f.text, f.mode);
        if (f.stamp)
            stamp(disk.at(f.name), f.stamp);
    }
}

// Every file and directory on the disk by its lower-case relative path: a file's contents,
// "<dir>" for a directory, "<program>" for a program image put there and left as it was.
std::map<std::string, std::string> left(const fx::Tree &disk, const Case &c) {
    std::map<std::string, std::string> m;
    std::vector<std::string> images(c.more.begin(), c.more.end());
    images.push_back(c.program);
    for (auto &e : fs::recursive_directory_iterator(disk.dir)) {
        std::string rel = lower(fs::relative(e.path(), disk.dir).string());
        m[rel] = e.is_directory() ? "<dir>" : fx::Tree::slurp(e.path().string());
        if (std::find(images.begin(), images.end(), rel) != images.end() &&
            m[rel] == fx::Tree::slurp(progs + "/" + rel))
            m[rel] = "<program>";
    }
    return m;
}

std::string commandline(const Case &c) {
    std::string line = upper(c.program);
    for (auto &a : c.args)
        line += " " + a;
    return line;
}

const std::vector<std::string> sets = {"CMPVAR=compared value"};

// Runs a tool of dosfstools or mtools in t; the test fails when it does.
void tool(const fx::Tree &t, const std::vector<std::string> &argv) {
    fx::Child c = fx::spawn(argv, t.dir, {"MTOOLS_SKIP_CHECK=1"});
    ASSERT_EQ(c.status, 0) << argv[0] << ": " << c.err;
}

// A 1440 KiB image in t labelled TAVRINK: ZED.TXT, A.TXT, the hidden HID.SYS, the directory
// SUB holding NOTE.TXT and BIG.BIN (many clusters) and the empty directory EMPTY, in that
// order on the disk, which is not the order of their names.
std::string floppy(const fx::Tree &t) {
    std::string img = t.at("floppy.img");
    std::string big(5000, '\0');
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (char)(i * 7 + i / 251);
    t.write("a.txt", "hello\r\n");
    t.write("note.txt", "in a subdirectory\r\n");
    t.write("big.bin", big);
    tool(t, {"mkfs.fat", "-C", "-n", "TAVRINK", img, "1440"});
    tool(t, {"mcopy", "-i", img, t.at("note.txt"), "::ZED.TXT"});
    tool(t, {"mcopy", "-i", img, t.at("a.txt"), "::A.TXT"});
    tool(t, {"mcopy", "-i", img, t.at("a.txt"), "::HID.SYS"});
    tool(t, {"mattrib", "-i", img, "+h", "::HID.SYS"});
    tool(t, {"mmd", "-i", img, "::SUB", "::EMPTY"});
    tool(t, {"mcopy", "-i", img, t.at("note.txt"), "::SUB/NOTE.TXT"});
    tool(t, {"mcopy", "-i", img, t.at("big.bin"), "::SUB/BIG.BIN"});
    return img;
}

// DOSBox writes to an image it mounts: it is given a copy of image.
Side underdosbox(const Case &c, const std::string &image) {
    fx::Tree disk, own;
    fill(disk, c);
    dosbox::Setup setup;
    if (!image.empty()) {
        setup.floppy = own.at("floppy.img");
        fs::copy_file(image, setup.floppy);
    }
    auto r = dosbox::run(disk.dir, commandline(c), c.input, sets, setup);
    EXPECT_TRUE(r.ran) << r.why;
    return {r.code, shown(r.out), left(disk, c)};
}

// Ours is given image itself, which it must leave as it was.
Side underours(const Case &c, const std::string &image) {
    fx::Tree disk;
    fill(disk, c);
    std::string before = image.empty() ? "" : fx::Tree::slurp(image);
    std::vector<std::string> argv = {DOSRUN, upper(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // No speaker: the programs sound nothing, and a test opens no sound device.
    std::string drives = "DOSDRIVES=C=" + disk.dir + (image.empty() ? "" : ";A=" + image);
    std::vector<std::string> env = {drives, "PATH=C:\\", "DOSSPEAKER=none"};
    for (auto &s : sets)
        env.push_back(s);
    if (const char *tz = std::getenv("TZ"))
        env.push_back(std::string("TZ=") + tz);
    fx::carried(env);
    term::Session run(argv, disk.dir, env, c.input);
    int ws = run.finish();
    Side side;
    side.code = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    side.screen = rowsof(run.screen);
    side.files = left(disk, c);
    if (!image.empty()) {
        EXPECT_TRUE(fx::Tree::slurp(image) == before) << "the image was changed";
    }
    return side;
}

// Fields: name, program, arguments, files on C:, other programs on C:, standard input; then,
// where DOSBox is not the reference: why, what is compared, rows left out, only the first
// rows, case folded, and what ours must show instead.
// clang-format off
const Case cases[] = {
    // Command tail and FCBs.
    {"tail_none", "cmp_tail.com", {}},
    {"tail_words", "cmp_tail.com", {"-ghr", "-y"}},
    {"tail_fcbs", "cmp_tail.com", {"c:put-kelm.lsp", "*.bi4"}},
    {"tail_fcb_drive_only", "cmp_tail.com", {"d:", "name.toolong"}},
    {"tail_126", "cmp_tail.com",
     {"a", "bbbbbbbbbbbbbbbbbbbb", "cccccccccccccccccccc", "dddddddddddddddddddd",
      "eeeeeeeeeeeeeeeeeeee", "ffffffffffffffffffff", "gggggggggggggggggg"}},
    {"tail_fcb_long_name", "cmp_tail.com", {"longername.txt", "b.c"}, {}, {}, "",
     "DOSBox cuts a name longer than 8 characters at 8 and parses the rest as the next name; "
     "DOS skips the rest of the name and goes on with its extension",
     all, {2, 3}, 0, false,
     [](const Side &s) {
         EXPECT_EQ(row(s.screen, 2), "fcb1 0 [LONGERNATXT]");
         EXPECT_EQ(row(s.screen, 3), "fcb2 0 [B       C  ]");
     }},
    {"tail_percent", "cmp_tail.com", {"100%", "x%y"}, {}, {}, "",
     "DOSBox's shell expands % in a batch line; ours hands the tail over as given",
     code | files, {}, 0, false,
     [](const Side &s) { EXPECT_EQ(row(s.screen, 1), "tail 9 [ 100% x%y] cr"); }},
    {"tail_127", "cmp_tail.com",
     {"a", "bbbbbbbbbbbbbbbbbbbb", "cccccccccccccccccccc", "dddddddddddddddddddd",
      "eeeeeeeeeeeeeeeeeeee", "ffffffffffffffffffff", "ggggggggggggggggggg"},
     {}, {}, "",
     "DOSBox's shell cuts a tail at 126; a longer one fails the start here (8)",
     files, {}, 0, false,
     [](const Side &s) {
         EXPECT_EQ(s.code, 255);
         EXPECT_EQ(s.screen, "dosrun: Not enough memory\n");
     }},
    // Exit codes, and the endings that pass none.
    {"exit_0", "cmp_exit.com", {"0"}},
    {"exit_1", "cmp_exit.com", {"1"}},
    {"exit_127", "cmp_exit.com", {"127"}},
    {"exit_128", "cmp_exit.com", {"128"}},
    {"exit_255", "cmp_exit.com", {"255"}},
    {"exit_256_is_0", "cmp_exit.com", {"256"}},
    {"exit_int20", "cmp_exit.com", {"int20"}},
    {"exit_ah00", "cmp_exit.com", {"ah00"}},
    {"exit_ret", "cmp_exit.com", {"ret"}},
    // The shell's PSP that the program's PSP:16h names.
    {"parent_is_another_psp", "cmp_prnt.com", {"p"}},
    {"parent_starts_with_int20", "cmp_prnt.com", {"i"}},
    {"parent_is_its_own_parent", "cmp_prnt.com", {"s"}},
    {"parent_has_the_standard_handles", "cmp_prnt.com", {"h"}},
    // Files.
    {"files", "cmp_file.com", {},
     {{"DATA.TXT", "line one\r\n"},
      {"DATED.TXT", "dated\r\n", 0644, 19971230123456},
      {"OLD.TXT", "to be renamed\r\n"},
      {"GONE.TXT", "to be deleted\r\n"}}},
    {"read_only", "cmp_file.com", {"ro"}, {{"RO.TXT", "read-only\r\n", 0444}}, {}, "",
     "DOSBox leaves read-only to the host, where root may write and delete anything; DOS "
     "keeps a read-only file from both",
     code, {}, 0, false,
     [](const Side &s) {
         EXPECT_EQ(s.screen, "attributes of RO.TXT: 0, 21\nopen RO.TXT for writing: error 5\n"
                             "open RO.TXT for reading: ok\ndelete RO.TXT: error 5\n"
                             "read RO.TXT: 11 [read-only\\r\\n]\n");
         auto f = s.files.find("ro.txt");
         ASSERT_NE(f, s.files.end());
         EXPECT_EQ(f->second, "read-only\r\n");
     }},
    {"file_set_date", "cmp_fdat.com", {}, {{"DATA.TXT", "dated by the program\r\n"}}, {}, "",
     "DOSBox ignores set-file-date (57h/01h) and reads back the host's time",
     code | files, {}, 0, false,
     [](const Side &s) {
         EXPECT_EQ(s.screen, "open ok\nset ok\nget ok\n239E 645C\nget ok\n239E 645C\n");
     }},
    // Directories.
    {"dirs", "cmp_dirs.com", {}, {{"OLD/SUB/", ""}}},
    // Find first and next.
    {"find_txt", "cmp_find.com", {"*.TXT"},
     {{"A.TXT", "a"}, {"BB.TXT", "bb"}, {"C.DAT", "c"}, {"SUB/", ""}, {"SUB/D.TXT", "d"}}},
    {"find_in_sub", "cmp_find.com", {"SUB\\*.*", "16"},
     {{"A.TXT", "a"}, {"SUB/", ""}, {"SUB/D.TXT", "dd"}, {"SUB/E.BIN", "eee"}}},
    {"find_question", "cmp_find.com", {"?.TXT"},
     {{"A.TXT", "a"}, {"BB.TXT", "bb"}, {"C.TXT", "c"}}},
    {"find_none", "cmp_find.com", {"*.XYZ"}, {{"A.TXT", "a"}}},
    {"find_no_dir", "cmp_find.com", {"NODIR\\*.*"}, {{"A.TXT", "a"}}},
    {"find_lower_case_host", "cmp_find.com", {"*.TXT"}, {{"lower.txt", "l"}, {"Mixed.Txt", "m"}},
     {}, "", "DOSBox shows host names in capitals; names compared without regard to case",
     all, {}, 0, true},
    {"find_dirs_in_root", "cmp_find.com", {"*.*", "16"},
     {{"A.TXT", "a"}, {"SUB/", ""}, {"SUB/D.TXT", "d"}}, {}, "",
     "DOSBox lists . and .. in a root directory, which has neither on DOS",
     code | files, {}, 0, false,
     [](const Side &s) {
         EXPECT_EQ(s.screen, "A.TXT        20 1\nCMP_FIND.COM 20 " +
                                 std::to_string(fs::file_size(progs + "/cmp_find.com")) +
                                 "\nSUB          10\nfound 3, then error 18\n");
     }},
    // A floppy image as A:, which ours keeps read-only.
    {"image_root", "cmp_find.com", {"A:\\*.*", "22"}, {}, {}, "", "", all, {}, 0, false, {}, true},
    {"image_root_no_hidden", "cmp_find.com", {"A:\\*.*"}, {}, {}, "", "", all, {}, 0, false, {},
     true},
    {"image_sub", "cmp_find.com", {"A:\\SUB\\*.*", "16"}, {}, {}, "", "", all, {}, 0, false, {},
     true},
    {"image_label", "cmp_find.com", {"A:\\*.*", "8"}, {}, {}, "",
     "DOSBox's image drive finds no volume label; DOS finds it as the one entry of attribute 08h",
     code | files, {}, 0, false,
     [](const Side &s) { EXPECT_EQ(s.screen, "TAVRINK      08 0\nfound 1, then error 18\n"); },
     true},
    {"image_read", "cmp_flop.com", {}, {}, {}, "", "", all, {}, 0, false, {}, true},
    {"image_write", "cmp_flop.com", {"w"}, {}, {}, "",
     "DOSBox writes to a floppy image it mounts; ours keeps an image read-only and refuses "
     "every write",
     code | files, {}, 0, false,
     [](const Side &s) {
         EXPECT_EQ(s.screen, "create A:\\NEW.TXT: error 5\nopen A:\\A.TXT for writing: error 5\n"
                             "delete A:\\A.TXT: error 5\nrename A:\\A.TXT A:\\B.TXT: error 5\n"
                             "make A:\\NEWDIR: error 5\nremove A:\\EMPTY: error 5\n"
                             "set attributes of A:\\A.TXT: error 5\n"
                             "read A:\\A.TXT: 7 [hello\\r\\n]\n");
     },
     true},
    // Memory.
    {"memory", "cmp_mem.com", {}},
    // The environment and the program's path after it; exec and wait.
    {"environment", "cmp_env.com", {}},
    {"exec", "cmp_exec.com", {}, {}, {"cmp_exit.com", "cmp_env.com"}, "",
     "DOSBox gives 2 for an exec into a directory that is not there; DOS gives 3, as for "
     "every call that takes a name",
     all, {10}, 0, false,
     [](const Side &s) { EXPECT_EQ(row(s.screen, 10), "exec C:\\NODIR\\X.COM error 3"); }},
    // CPU-bound work, its sum beside the code and in a page of its own.
    {"spin", "cmp_spin.com", {"3"}},
    {"spin_far", "cmp_spin.com", {"5", "far"}},
    // Console output and keyboard input.
    {"console", "cmp_con.com", {}},
    {"keyboard", "cmp_key.com", {}, {}, {}, "hiX a line\r\nthe rest\r\n",
     "DOSBox's 21h/01h does not echo to a redirected standard output; DOS echoes there",
     all, {3}, 0, false,
     [](const Side &s) { EXPECT_EQ(row(s.screen, 3), "X"); }},
    // The PC: the tick, handlers of the timer's own, INT 15h, INT 21h chained.
    {"pc", "cmp_pc.com", {}},
    {"text_modes", "cmp_mode.com", {}, {}, {}, "",
     "DOSBox's adapter is a VGA that takes graphics mode 13h; this PC's screen is a text "
     "screen, which refuses it as an adapter without the mode does: the mode stays as it was",
     all, {5}, 0, false,
     [](const Side &s) { EXPECT_EQ(row(s.screen, 5), "mode 0007 columns 80 page 1000 0Fh 5007"); }},
    // Console output through a moved handle 1, and a COM's memory.
    {"redirected_output", "cmp_rdir.com", {}},
    // The FCB file calls.
    {"fcb_files", "cmp_fcb.com", {}, {{"OTHER.DAT", "o"}, {"NOTE.TXT", "n"}}, {}, "",
     "DOSBox refuses a rename (17h) whose new name holds ?, where DOS keeps the old name's "
     "character there",
     code | out, {}, 17, false,
     [](const Side &s) {
         EXPECT_EQ(s.screen.substr(s.screen.find("rename")),
                   "rename 0\ndelete 0\ndelete again 255\nopen 255\n");
         EXPECT_EQ(s.files.count("fcbout.dat") + s.files.count("fcbout.bak"), 0u);
     }},
    // The calls a runtime makes at its start, and those DOS 3-5 added.
    {"dos5_calls", "cmp_dos5.com", {}, {{"DATA.TXT", "data"}}, {}, "",
     "DOSBox sets CF for 71h alone, where DOS 5 answers every function it lacks with AL 0 "
     "and CF set (a runtime's 73h falls back to 36h on it); DOSBox's truename keeps a "
     "wildcard as written, where DOS spells * as ? to its field's end; DOSBox reports code "
     "page 437, a US DOS's, ours 866, the code page of the console's cells that show what "
     "the program writes",
     all, {2, 13, 14}, 0, false,
     [](const Side &s) {
         EXPECT_EQ(row(s.screen, 2), "7303 7300 error 29440") << s.screen;
         EXPECT_EQ(row(s.screen, 13), "60 C:\\????????.??? ok") << s.screen;
         EXPECT_EQ(row(s.screen, 14), "6601 0362") << s.screen;
     }},
};
// clang-format on

void PrintTo(const Case &c, std::ostream *os) {
    *os << commandline(c);
}

class Compare : public testing::TestWithParam<Case> {};

TEST_P(Compare, AgreesWithDOSBox) {
    if (!dosbox::present())
        GTEST_SKIP() << "dosbox is not installed: nothing to compare with";
    const Case &c = GetParam();
    if (*c.differs)
        RecordProperty("differs", c.differs);
    fx::Tree t;
    std::string image = c.floppy ? floppy(t) : "";
    if (HasFatalFailure())
        return;
    Side box = underdosbox(c, image);
    Side ours = underours(c, image);
    if (c.compare & code) {
        EXPECT_EQ(ours.code, box.code) << c.differs;
    }
    if (c.compare & out) {
        std::string b = compared(box.screen, c.rows, c.skip);
        std::string o = compared(ours.screen, c.rows, c.skip);
        if (c.fold) {
            EXPECT_EQ(lower(o), lower(b)) << c.differs;
        } else {
            EXPECT_EQ(o, b) << c.differs;
        }
    }
    if (c.compare & files) {
        EXPECT_EQ(ours.files, box.files) << c.differs;
    }
    if (c.ours)
        c.ours(ours);
}

INSTANTIATE_TEST_SUITE_P(Programs, Compare, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name; });

} // namespace
