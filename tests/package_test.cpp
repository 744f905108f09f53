// The package's stand-in programs as built: the packed unpacker, the compiler and the
// post-processor, each run as a child process on a temporary directory.

#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// PACKAGE_DIR comes from the build as a string literal. In this directory the host programs are
// vizav and zovo_d, without an extension; they get their .exe names only in the tree that the
// unpacker makes.
const fs::path pkg = PACKAGE_DIR;
const fs::path unpacker = pkg / "zedezur.exe";

// The loader file as the installer writes it for disk D.
const std::string loader = "(defun put-kelm ()(setq put00 \"D:\")\r\n"
                           "(setq put (strcat put00 \"\\\\TAVRINK1\\\\\"))\r\n"
                           "(setq fl (strcat put \"kelm0.bi4\"))\r\n"
                           "(if (not kelm0)(load fl))(kelm0)(setq kelm0 nil)(gc)(princ))";

// Kept in the byte order that list() returns, because the tests compare whole vectors: a file
// added to the package has to go in at its sorted place.
const std::vector<std::string> package_files = {"kelm0.bi4", "readme.txt", "vizav.exe",
                                                "vizav.ini", "vizav.mid",  "zovo_d.exe"};

std::string read(const fs::path &file) {
    return fx::Tree::slurp(file.string());
}

// Makes the parent directories first, so a test can set up a tree such as work/TAVRINK1 with a
// single call. The stream is a temporary, closed at the end of its statement, so the text is on
// disk before a child reads or runs the file. The mode is set explicitly because a new file's mode
// depends on the umask and an overwritten file keeps its old one.
void write(const fs::path &file, const std::string &text, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(file, mode);
}

// A directory iterator gives no particular order, hence the sort. It compares bytes, so capitals
// come first: VIZAV.EXE stands before kelm0.bi4. A missing directory throws, which fails the test.
std::vector<std::string> list(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The mask leaves the owner, group and other bits, so set-id and sticky bits don't disturb a
// comparison. A symbolic link is followed: the mode is its target's.
unsigned mode_of(const fs::path &file) {
    return static_cast<unsigned>(fs::status(file).permissions()) & 0777;
}

// The release date bytes of a compiled file: day, month, year.
std::vector<int> date_of(const std::string &bi4) {
    // The string must hold at least 11 bytes. Where char is signed a byte above 127 would come out
    // negative, which two-digit years never reach.
    return {bi4[8], bi4[9], bi4[10]};
}

using Outcome = fx::Child;

// A temporary directory: work/ is where the programs run.
class Package : public ::testing::Test {
  protected:
    // Must stay declared before root and work: members are initialised in the order of their
    // declaration, and both paths derive from temp.dir. GoogleTest builds a new fixture for each
    // test, so no files pass from one test to another.
    fx::Tree temp;
    fs::path root = temp.dir, work = root / "work";

    // Helper files such as another unpacker or a link's target go into root, beside work, so that
    // a listing of work shows just what a test put there and what the programs made.
    void SetUp() override {
        fs::create_directory(work);
    }

    // Runs program with argv (argument 0 first) in cwd, as the installer starts it: directly,
    // with the environment as it stands.
    Outcome run(const fs::path &program, const std::vector<std::string> &argv,
                const fs::path &cwd) {
        // The file to run is passed apart from argv, so argument 0 can differ from the real path.
        return fx::spawn(argv, cwd.string(), {}, program.string());
    }

    // Argument 0 is a DOS path that names no file on the host. A successful run therefore shows
    // that the unpacker doesn't depend on it to find its own payload.
    Outcome unpack(const std::vector<std::string> &options, const fs::path &program = unpacker) {
        std::vector<std::string> argv = {"C:\\INST\\zedezur.exe"};
        argv.insert(argv.end(), options.begin(), options.end());
        return run(program, argv, work);
    }

    // Argument 0 has no directory and the current directory is work, which normally holds neither
    // vizav.ini nor vizav.mid. The compiler has to find them from where its program file really
    // is.
    Outcome vizav(const std::vector<std::string> &args, const fs::path &program = pkg / "vizav") {
        std::vector<std::string> argv = {"vizav"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(program, argv, work);
    }

    Outcome zovo_d(const std::vector<std::string> &args) {
        std::vector<std::string> argv = {"zovo_d"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(pkg / "zovo_d", argv, work);
    }

    // The body of source compiled in work/ under the name a.lsp, past the header.
    std::string compiled_body(const std::string &source) {
        // Each call overwrites a.lsp and a.bi4, so the source name is the same for all bodies that
        // are compared. The status check is an EXPECT because ASSERT macros need a function
        // returning void. After a failed compilation substr throws if the result is shorter than
        // 32 bytes, and that ends the test.
        write(work / "a.lsp", source);
        Outcome r = vizav({"-e", "a.lsp"});
        EXPECT_EQ(r.status, 0) << r.err;
        return read(work / "a.bi4").substr(32);
    }
};

// ---- The unpacker -------------------------------------------------------------------------

TEST_F(Package, UnpackerMakesTheTreeWithTheBuiltFiles) {
    Outcome r = unpack({"-ghr", "-y"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Unpacking TAVRINK 1"), std::string::npos) << r.out;
    EXPECT_EQ(list(work), std::vector<std::string>{"TAVRINK1"});
    fs::path tree = work / "TAVRINK1";
    EXPECT_EQ(list(tree), package_files);
    EXPECT_EQ(read(tree / "vizav.exe"), read(pkg / "vizav"));
    EXPECT_EQ(read(tree / "zovo_d.exe"), read(pkg / "zovo_d"));
    for (const char *same : {"vizav.mid", "vizav.ini", "kelm0.bi4", "readme.txt"})
        EXPECT_EQ(read(tree / same), read(pkg / same)) << same;
    EXPECT_EQ(mode_of(tree / "vizav.exe"), 0755u);
    EXPECT_EQ(mode_of(tree / "zovo_d.exe"), 0755u);
    EXPECT_EQ(mode_of(tree / "vizav.mid"), 0644u);
}

TEST_F(Package, UnpackerReplacesFilesOfAnExistingTreeInAnySpellingWithY) {
    // The tree exists in small letters and one file in capitals. On a file system that tells case
    // apart, the unpacker must match both without regard to case and keep their spelling, or a
    // second TAVRINK1 or vizav.exe would appear in the listings below.
    write(work / "tavrink1" / "VIZAV.EXE", "stale");
    write(work / "tavrink1" / "notes.txt", "the user's");
    write(root / "elsewhere", "not the package's");
    // A package name that is a link to a file outside the tree. Writing through it would overwrite
    // the target, so the unpacker has to replace the link itself.
    fs::create_symlink(root / "elsewhere", work / "tavrink1" / "zovo_d.exe");
    Outcome r = unpack({"-ghr", "-y"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(list(work), std::vector<std::string>{"tavrink1"});
    fs::path tree = work / "tavrink1";
    EXPECT_EQ(list(tree),
              (std::vector<std::string>{"VIZAV.EXE", "kelm0.bi4", "notes.txt", "readme.txt",
                                        "vizav.ini", "vizav.mid", "zovo_d.exe"}));
    EXPECT_EQ(read(tree / "VIZAV.EXE"), read(pkg / "vizav"));
    // The stale file was written with mode 0644, so 0755 here shows that replacing a file also
    // sets its mode.
    EXPECT_EQ(mode_of(tree / "VIZAV.EXE"), 0755u);
    EXPECT_EQ(read(tree / "notes.txt"), "the user's");
    // symlink_status looks at the entry itself; plain status would follow a remaining link and
    // report a regular file all the same.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tree / "zovo_d.exe")));
    EXPECT_EQ(read(root / "elsewhere"), "not the package's");
}

TEST_F(Package, UnpackerWithoutYKeepsExistingFilesAndSaysSo) {
    write(work / "TAVRINK1" / "vizav.ini", "the user's");
    Outcome r = unpack({"-ghr"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read(work / "TAVRINK1" / "vizav.ini"), "the user's");
    EXPECT_EQ(read(work / "TAVRINK1" / "vizav.mid"), read(pkg / "vizav.mid"));
    // The file is named with a backslash on the host too, as DOS would show it. Keeping a file is
    // no error: the status is 0 and the others are still unpacked.
    EXPECT_NE(r.out.find("TAVRINK1\\vizav.ini"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kept"), std::string::npos) << r.out;
}

TEST_F(Package, UnpackerWithoutGhrUnpacksIntoTheCurrentDirectory) {
    Outcome r = unpack({"-y"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(list(work), package_files);
}

TEST_F(Package, UnpackerFailuresLeaveNothingBehind) {
    std::string packed = read(unpacker);
    std::string flipped = packed;
    flipped[flipped.size() - 20] ^= 0x55; // in the last file's data, before the trailer
    // Takes out the 100 bytes just before the 16-byte trailer. Of 1000 bytes it would keep the
    // first 884 and the last 16, 900 in all. The trailer stays whole, so the expected message is
    // "damaged" and not "no package data".
    std::string cut = packed.substr(0, packed.size() - 116) + packed.substr(packed.size() - 16);
    struct Case {
        const char *name;
        std::vector<std::string> options;
        std::string image; // "" for the packed unpacker as built
        const char *says;
    } cases[] = {
        {"unknown option", {"-ghr", "-x"}, "", "usage"},
        {"an argument", {"-y", "TAVRINK1"}, "", "usage"},
        {"no payload", {"-ghr", "-y"}, read(pkg / "zedezur_stub"), "no package data"},
        {"a damaged file", {"-ghr", "-y"}, flipped, "damaged"},
        {"a payload cut short", {"-ghr", "-y"}, cut, "damaged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::path program = unpacker;
        if (!c.image.empty()) {
            // The changed unpacker is written beside work, not in it, or the check for an empty
            // directory would find the program itself.
            program = root / "zedezur.exe";
            write(program, c.image, fs::perms(0755));
        }
        Outcome r = unpack(c.options, program);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Not even an empty TAVRINK1 may stay. Nothing is cleared between cases, so files left by
        // one case make the later ones fail too.
        EXPECT_TRUE(fs::is_empty(work));
    }
}

TEST_F(Package, UnpackerRefusesATreeThatIsAFile) {
    write(work / "TAVRINK1", "not a directory");
    Outcome r = unpack({"-ghr", "-y"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a directory"), std::string::npos) << r.err;
    EXPECT_EQ(read(work / "TAVRINK1"), "not a directory");
}

// ---- The compiler -------------------------------------------------------------------------

TEST_F(Package, CompilerWritesAnUnstampedCompiledFileThatDependsOnTheSource) {
    write(work / "put-kelm.lsp", loader);
    Outcome r = vizav({"-e", "put-kelm.lsp"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string d = read(work / "put-kelm.bi4");
    // Guards the offsets used below and asks for a body after the 32-byte header.
    ASSERT_GT(d.size(), 32u);
    EXPECT_EQ(d.substr(0, 8), std::string("BI4 1.0\x1a"));
    EXPECT_EQ(date_of(d), (std::vector<int>{0, 0, 0}));
    // The source's name in capitals. This one fills the field exactly: 8 characters, the dot and 3
    // more make 12, from offset 20 up to the body at 32.
    EXPECT_EQ(d.substr(20, 12), "PUT-KELM.LSP");
    EXPECT_EQ(d.find("TAVRINK1"), std::string::npos) << "the source shows through";
    EXPECT_EQ(read(work / "put-kelm.lsp"), loader);

    ASSERT_EQ(vizav({"-e", "put-kelm.lsp"}).status, 0);
    EXPECT_EQ(read(work / "put-kelm.bi4"), d) << "the same source compiles alike";

    std::string e = loader;
    // Index 31 is the drive letter in "D:", just after the quote at index 30. The change is inside
    // a string and keeps the length, so the compiled size must stay equal while the bytes differ.
    e[31] = 'E';
    write(work / "put-kelm.lsp", e);
    ASSERT_EQ(vizav({"-e", "put-kelm.lsp"}).status, 0);
    std::string compiled_e = read(work / "put-kelm.bi4");
    EXPECT_EQ(compiled_e.size(), d.size());
    EXPECT_NE(compiled_e, d);
}

TEST_F(Package, CompilerDropsCommentsAndLayoutButNotMeaning) {
    // The two spaces inside the string matter: layout between tokens may go, but a string must
    // keep its bytes. The first list varies spacing, line ends, comments and the case of symbols;
    // each source in the second changes something that counts, such as one space in the string or
    // a quote before a.
    const std::string base = compiled_body("(setq a \"x  y\")(princ a)");
    for (const char *same : {"( setq  a \"x  y\" )\r\n(princ a)", "(SETQ A \"x  y\")(PRINC A)",
                             "; note\n(setq a \"x  y\") ; more\n\t(princ\n a)"})
        EXPECT_EQ(compiled_body(same), base) << same;
    for (const char *other :
         {"(setq a \"x y\")(princ a)", "(setq b \"x  y\")(princ b)", "(setq a \"x  y\")(princ 'a)",
          "(setq a \"x  y\")(prin1 a)", "(setq a \"\x9e  y\")(princ a)"})
        EXPECT_NE(compiled_body(other), base) << other;
}

TEST_F(Package, CompilerFindsItsCompanionsBesideItselfOrInTheCurrentDirectory) {
    fs::path lone = root / "bin" / "vizav";
    fs::create_directories(lone.parent_path());
    // copy_file carries the permission bits over, so the copy can be run. It stands alone in bin,
    // without its two companions.
    fs::copy_file(pkg / "vizav", lone);
    write(work / "put-kelm.lsp", loader);

    Outcome none = vizav({"-e", "put-kelm.lsp"}, lone);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("vizav.ini"), std::string::npos) << none.err;
    EXPECT_FALSE(fs::exists(work / "put-kelm.bi4"));

    // The companions are added one at a time, so each error message can be tied to the one still
    // absent; with neither there, vizav.ini is the one named.
    fs::copy_file(pkg / "vizav.ini", work / "vizav.ini");
    Outcome half = vizav({"-e", "put-kelm.lsp"}, lone);
    EXPECT_EQ(half.status, 1);
    EXPECT_NE(half.err.find("vizav.mid"), std::string::npos) << half.err;

    fs::copy_file(pkg / "vizav.mid", work / "vizav.mid");
    EXPECT_EQ(vizav({"-e", "put-kelm.lsp"}, lone).status, 0);
    std::string here = read(work / "put-kelm.bi4");
    EXPECT_EQ(vizav({"-e", "put-kelm.lsp"}).status, 0);
    EXPECT_EQ(read(work / "put-kelm.bi4"), here);
}

TEST_F(Package, CompilerFailures) {
    // A valid source, so that the case with -c can fail only for its option.
    write(work / "a.lsp", "(princ)");
    struct Case {
        const char *name;
        std::string source; // put into b.lsp
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {"no arguments", "", {}, "usage"},
        {"no file", "", {"-e"}, "usage"},
        {"another option", "", {"-c", "a.lsp"}, "usage"},
        {"a missing source", "", {"-e", "b.lsp"}, "b.lsp"},
        {"a ( never closed", "(princ)\n(defun b ()\n(princ)", {"-e", "b.lsp"}, "line 2"},
        {"a ) too many", "(princ))\n", {"-e", "b.lsp"}, "line 1"},
        {"a string never closed", "(princ\n\"b)", {"-e", "b.lsp"}, "line 2"},
        {"a compiled file", "", {"-e", "a.BI4"}, "compiled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(work / "b.lsp");
        if (!c.source.empty())
            write(work / "b.lsp", c.source);
        Outcome r = vizav(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(work / "b.bi4"));
    }
}

TEST_F(Package, CompilerLimitsHoldAtTheirEdge) {
    // The limits are the DOS build's memory; the host build keeps them too, so both agree.
    const std::string big = "(princ \"" + std::string(24576 - 10, 'x') + "\")";
    const std::string deep = std::string(256, '(') + std::string(256, ')');
    struct Case {
        const char *name;
        std::string source;
        const char *says; // "" for a source that compiles
    } cases[] = {
        {"a source of 24 KiB", big, ""},
        {"one byte more", big + " ", "too large"},
        {"parentheses 256 deep", deep, ""},
        {"257 deep", "(" + deep + ")", "nested too deeply"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases that compile leave b.bi4 behind, which would spoil the check that a refused
        // source produces none.
        fs::remove(work / "b.bi4");
        write(work / "b.lsp", c.source);
        Outcome r = vizav({"-e", "b.lsp"});
        EXPECT_EQ(r.status, *c.says ? 1 : 0) << r.err;
        // Searching for an empty string succeeds at position 0, so this check passes by itself for
        // the sources that compile.
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(fs::exists(work / "b.bi4"), *c.says == '\0');
    }
}

// ---- The post-processor -------------------------------------------------------------------

TEST_F(Package, PostProcessorStampsTheReleaseDateInPlace) {
    write(work / "put-kelm.lsp", loader);
    ASSERT_EQ(vizav({"-e", "put-kelm.lsp"}).status, 0);
    const std::string before = read(work / "put-kelm.bi4");
    // The first element spells out its type so that the type of the whole list can be deduced. The
    // dates are stamped one after another on the same file, so an already stamped file must be
    // accepted again. Year 96 is a leap year and takes day 29 of month 2; year 0 is the low end.
    for (std::vector<int> date : {std::vector<int>{30, 12, 97}, {29, 2, 96}, {1, 1, 0}}) {
        std::vector<std::string> args = {"put-kelm.bi4"};
        for (int n : date)
            args.push_back(std::to_string(n));
        Outcome r = zovo_d(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string after = read(work / "put-kelm.bi4");
        EXPECT_EQ(date_of(after), date);
        // Everything but bytes 8 to 10 must equal the unstamped file, so no check value stored
        // elsewhere in it may depend on the date.
        EXPECT_EQ(after.substr(0, 8) + after.substr(11), before.substr(0, 8) + before.substr(11));
    }
}

TEST_F(Package, PostProcessorFailuresLeaveTheFileAsItWas) {
    write(work / "put-kelm.lsp", loader);
    ASSERT_EQ(vizav({"-e", "put-kelm.lsp"}).status, 0);
    std::string good = read(work / "put-kelm.bi4");
    // One file loses its last byte and the other has one bit of its last byte changed; the header
    // of both still looks like a compiled file, so only a check of the contents can refuse them.
    write(work / "cut.bi4", good.substr(0, good.size() - 1));
    std::string flipped = good;
    flipped.back() ^= 1;
    write(work / "flipped.bi4", flipped);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {"too few numbers", {"put-kelm.bi4", "30", "12"}, "usage"},
        {"a missing file", {"none.bi4", "30", "12", "97"}, "none.bi4"},
        {"a source file", {"put-kelm.lsp", "30", "12", "97"}, "not a compiled file"},
        {"a file cut short", {"cut.bi4", "30", "12", "97"}, "damaged"},
        {"a changed byte", {"flipped.bi4", "30", "12", "97"}, "damaged"},
        {"day 32", {"put-kelm.bi4", "32", "12", "97"}, "not a date"},
        {"day 0", {"put-kelm.bi4", "0", "12", "97"}, "not a date"},
        {"month 13", {"put-kelm.bi4", "30", "13", "97"}, "not a date"},
        {"29 February of 97", {"put-kelm.bi4", "29", "2", "97"}, "not a date"},
        {"31 April", {"put-kelm.bi4", "31", "4", "97"}, "not a date"},
        {"four-digit year", {"put-kelm.bi4", "30", "12", "1997"}, "not a date"},
        {"a word", {"put-kelm.bi4", "30", "dec", "97"}, "not a date"},
        {"a sign", {"put-kelm.bi4", "+3", "12", "97"}, "not a date"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = zovo_d(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The cases share these files, so they are compared after every case, also when the
        // arguments named another file. A refused date must be found before anything is written.
        EXPECT_EQ(read(work / "put-kelm.bi4"), good);
        EXPECT_EQ(read(work / "put-kelm.lsp"), loader);
        EXPECT_EQ(read(work / "flipped.bi4"), flipped);
    }
}

// ---- Together, as the installer runs them -------------------------------------------------

TEST_F(Package, UnpackedToolsCompileAndStampTheLoaderInTheirDirectory) {
    ASSERT_EQ(unpack({"-ghr", "-y"}).status, 0);
    fs::path tree = work / "TAVRINK1";
    write(tree / "put-kelm.lsp", loader);
    // Runs the unpacked copies rather than those in pkg, so this also covers their mode and the
    // companions unpacked beside them.
    Outcome v = run(tree / "vizav.exe", {"vizav", "-e", "put-kelm.lsp"}, tree);
    ASSERT_EQ(v.status, 0) << v.err;
    Outcome z = run(tree / "zovo_d.exe", {"zovo_d", "put-kelm.bi4", "30", "12", "97"}, tree);
    ASSERT_EQ(z.status, 0) << z.err;
    std::string out = read(tree / "put-kelm.bi4");
    EXPECT_EQ(date_of(out), (std::vector<int>{30, 12, 97}));
    // The package's own kelm0.bi4, which the loader loads, comes already stamped with the same
    // date.
    EXPECT_EQ(date_of(read(tree / "kelm0.bi4")), (std::vector<int>{30, 12, 97}));
}

} // namespace
