// The built installer end to end, on temporary disks with recording stand-ins.

#include "fixture.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The loader for destination letter L: 175 bytes, the letter at offset 31.
std::string loader(char letter) {
    // The four lines are 37, 42, 36 and 60 bytes long, 175 in all, counting CR LF after the first
    // three and nothing after the last. The text before the letter is 31 bytes, which gives its
    // offset. The file holds each backslash of the path doubled, because Lisp reads strings with
    // escapes too.
    return std::string("(defun put-kelm ()(setq put00 \"") + letter +
           ":\")\r\n"
           "(setq put (strcat put00 \"\\\\TAVRINK1\\\\\"))\r\n"
           "(setq fl (strcat put \"kelm0.bi4\"))\r\n"
           "(if (not kelm0)(load fl))(kelm0)(setq kelm0 nil)(gc)(princ))";
}

// googletest builds this fixture anew for each test, so a test may unlink, replace or add files in
// inst without another one seeing it.
struct Installer : testing::Test {
    fx::Install inst;
    std::vector<std::string> env;
    void SetUp() override {
        // The order matters: tests replace or erase PATH by its index 2, so a new entry belongs
        // after it.
        env = {"DOSDRIVES=" + inst.drives(), "DOSSPEAKER=none", "PATH=/usr/bin:/bin"};
    }
    // cwd is a host path relative to the tree. It decides both the start disk and the directory
    // the unpacker is looked for in.
    fx::Result run(const std::string &input, const std::string &cwd = "c/INST") {
        return fx::run(inst.at(cwd), input, env);
    }
    // The log with the tree's directory written as "@".
    std::vector<std::string> log() const {
        std::vector<std::string> lines = inst.log();
        // The search starts over after each replacement until no occurrence is left; it ends
        // because "@" cannot contain the directory's path.
        for (auto &l : lines)
            for (size_t at; (at = l.find(inst.dir)) != std::string::npos;)
                l.replace(at, inst.dir.size(), "@");
        return lines;
    }
};

// Each log line reads program|directory|arguments. The unpacker runs in the root of D, where it
// makes TAVRINK1, and both tools run inside that directory. The tools and the loader's source are
// gone afterwards, so only two files remain.
TEST_F(Installer, InstallsOntoTheDiskNamed) {
    fx::Result r = run("d\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log(),
              (std::vector<std::string>{"zedezur|@/d|-ghr -y", "vizav|@/d/TAVRINK1|-e put-kelm.lsp",
                                        "zovo_d|@/d/TAVRINK1|put-kelm.bi4 30 12 97"}));
    EXPECT_EQ(inst.list("d/TAVRINK1"), (std::vector<std::string>{"kelm0.bi4", "put-kelm.bi4"}));
    // The compiler stand-in copies its input: the loader exactly as it was written.
    std::string bi4 = inst.read("d/TAVRINK1/put-kelm.bi4");
    EXPECT_EQ(bi4, loader('D') + "stamped\n");
    // The 8 bytes beyond the loader are "stamped" and its LF. This has to be an ASSERT, since a
    // shorter string would make the index 31 below invalid.
    ASSERT_EQ(bi4.size(), 175u + 8) << "the loader is 175 bytes";
    EXPECT_EQ(bi4[31], 'D') << "the letter at offset 31";
    EXPECT_EQ(std::count(bi4.begin(), bi4.end(), '\r'), 3) << "CR LF after lines 1 to 3 only";
    EXPECT_EQ(inst.list("c"), (std::vector<std::string>{"INST"})) << "nothing lands on C";
}

// The real unpacker replaces the recording one, so there is no log to compare; the files left
// behind are the evidence, readme.txt now among them.
TEST_F(Installer, InstallsTheBuiltPackage) {
    inst.write("c/INST/zedezur.exe", fx::Tree::slurp(fx::bindir() + "/package/zedezur.exe"), 0755);
    fx::Result r = run("d\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(inst.list("d/TAVRINK1"),
              (std::vector<std::string>{"kelm0.bi4", "put-kelm.bi4", "readme.txt"}));
    // A compiler that merely copied its input would leave "(defun " here, so the header shows that
    // the built one ran.
    EXPECT_EQ(inst.read("d/TAVRINK1/put-kelm.bi4").substr(0, 7), "BI4 1.0");
}

// A leading blank is not skipped: " d" counts as a blank and falls back to C, while "dc" counts as
// d. An empty line is an answer too, and also means C.
TEST_F(Installer, OnlyTheFirstCharacterOfTheAnswerCounts) {
    struct Case {
        std::string input;
        const char *disk; // where TAVRINK1 lands: the named disk, else the start disk C
    } cases[] = {
        {"D\n", "d"}, {"d:\\x\n", "d"}, {"dc\r\n", "d"}, {"c\n", "c"}, {"\n", "c"},
        {"7\n", "c"}, {" d\n", "c"},    {"\xa4\n", "c"}, {"x\n", "c"},
    };
    for (auto &c : cases) {
        // Each case gets its own tree, because files left by an earlier case could make a later
        // one pass.
        fx::Install t;
        std::vector<std::string> e = {"DOSDRIVES=" + t.drives(), "DOSSPEAKER=none"};
        fx::Result r = fx::run(t.at("c/INST"), c.input, e);
        std::string where = std::string(c.disk) + "/TAVRINK1/put-kelm.bi4";
        // The loader must name the disk really used, not the character typed: for "x" the disk is
        // "c", and 'c' - 'a' + 'A' gives 'C'.
        char letter = (char)(c.disk[0] - 'a' + 'A');
        std::string what = testing::PrintToString(c.input);
        EXPECT_EQ(r.status, 0) << what << r.err;
        EXPECT_EQ(t.read(where), loader(letter) + "stamped\n") << what;
        EXPECT_EQ(t.log().size(), 3u) << what;
    }
}

// The input ending before any character answers nothing: the run ends before it starts or
// writes anything, rather than installing onto the distribution's own disk.
TEST_F(Installer, TheEndOfInputBeforeAnAnswerEndsTheRun) {
    // The literal is split after \x1a because a hex escape takes every hex digit that follows, and
    // d is one. That byte ends the input, so the d behind it must not count as an answer. A lone
    // CR is no answer either, unlike the lone LF of the test above.
    for (const std::string input : {"",
                                    "\x1a"
                                    "d\n",
                                    "\r", "\r\x1a"}) {
        SCOPED_TRACE(testing::PrintToString(input));
        fx::Install t;
        const auto before = t.snapshot({});
        fx::Result r =
            fx::run(t.at("c/INST"), input, {"DOSDRIVES=" + t.drives(), "DOSSPEAKER=none"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "Error : destination disk: end of input\n");
        EXPECT_EQ(t.log(), std::vector<std::string>{}) << "no program of the package ran";
        EXPECT_EQ(t.snapshot({}), before) << "no file made or changed";
    }
}

// Two decoys are laid out, one along PATH and one in the root of D, where the unpacker would run.
// Neither may appear in the log.
TEST_F(Installer, UnpackerIsTakenOnlyFromTheSourceDirectory) {
    ::unlink(inst.at("c/INST/zedezur.exe").c_str());
    inst.standin("c/BIN/zedezur.exe", "path-unpacker");
    inst.standin("d/zedezur.exe", "dest-unpacker");
    inst.write("d/vizav.exe", "keep", 0755);
    env.push_back("PATH=C:\\BIN");
    // Index 2 is still the PATH from SetUp, as the new one was appended behind it; erasing it
    // leaves the new PATH as the only one.
    env.erase(env.begin() + 2);
    fx::Result r = run("d\n");
    // One missing unpacker gives three lines: its own start, the loader that cannot be written,
    // and the directory that cannot be entered. Without that directory no tool starts, and the
    // deletions, which would hit vizav.exe in the root, are left out.
    EXPECT_EQ(r.err, "Error : : No such file or directory\n"
                     "Error : \\TAVRINK1\\put-kelm.lsp: No such file or directory\n"
                     "Error : TAVRINK1: No such file or directory\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log(), std::vector<std::string>{});
    EXPECT_EQ(inst.read("d/vizav.exe"), "keep") << "nothing is deleted in the root";
}

TEST_F(Installer, StartedInARootTheUnpackerIsFoundThere) {
    inst.standin("c/zedezur.exe", "zedezur",
                 "/bin/mkdir -p TAVRINK1 && /bin/cp -p " + inst.at("pkg") + "/* TAVRINK1/\n");
    fx::Result r = run("d\n", "c");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(log().at(0), "zedezur|@/d|-ghr -y");
}

// The compiler runs but ends with 3, and the post-processor is missing, hence two log entries and
// two error lines. The read-only vizav.ini survives the deletions without a line of its own.
TEST_F(Installer, ToolFailuresAreReportedAndTheRunGoesOn) {
    inst.write("status/vizav", "3\n");
    inst.write("pkg/vizav.ini", "ini\n", 0444);
    ::unlink(inst.at("pkg/zovo_d.exe").c_str());
    fx::Result r = run("d\n");
    EXPECT_EQ(r.err, "Error : vizav: exit code 3\n"
                     "Error : : No such file or directory\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log().size(), 2u);
    EXPECT_EQ(inst.list("d/TAVRINK1"),
              (std::vector<std::string>{"kelm0.bi4", "put-kelm.bi4", "vizav.ini"}))
        << "the read-only file stays, the others go";
}

TEST_F(Installer, ToolsAreFoundAlongPath) {
    ::unlink(inst.at("pkg/zovo_d.exe").c_str());
    inst.standin("c/TOOLS/Zovo_D.Com", "path-zovo_d");
    // The search must go on past entries that give nothing, and then match directory and file
    // whatever their case, with .com as well as .exe.
    env[2] = "PATH=C:\\NONE;E:\\;c:\\tools";
    fx::Result r = run("d\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(log().at(2), "path-zovo_d|@/d/TAVRINK1|put-kelm.bi4 30 12 97");
}

// The unpacker reports success but makes nothing, so only the missing directory can stop the run.
// The five files in the root bear the names the installer deletes, and all five must still be
// there.
TEST_F(Installer, NoApplicationDirectoryMeansNoToolRunsAndNoDeletions) {
    inst.standin("c/INST/zedezur.exe", "zedezur", "exit 0\n");
    for (const char *f : {"put-kelm.lsp", "vizav.exe", "vizav.mid", "vizav.ini", "zovo_d.exe"})
        inst.write(std::string("d/") + f, "someone else's");
    fx::Result r = run("d\n");
    EXPECT_EQ(r.err, "Error : \\TAVRINK1\\put-kelm.lsp: No such file or directory\n"
                     "Error : TAVRINK1: No such file or directory\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log().size(), 1u);
    EXPECT_EQ(inst.list("d").size(), 5u);
}

TEST_F(Installer, ReadOnlyLoaderIsKeptAndReported) {
    inst.mkdir("d/TAVRINK1");
    inst.write("d/TAVRINK1/put-kelm.lsp", "old", 0444);
    // Only the programs are copied, so the unpacker itself does not touch the old put-kelm.lsp and
    // the refusal comes from the installer's own write.
    inst.standin("c/INST/zedezur.exe", "zedezur",
                 "/bin/cp -p " + inst.at("pkg") + "/*.exe TAVRINK1/\n");
    fx::Result r = run("d\n");
    EXPECT_EQ(r.err, "Error : \\TAVRINK1\\put-kelm.lsp: Permission denied\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(inst.read("d/TAVRINK1/put-kelm.lsp"), "old");
    EXPECT_EQ(log().size(), 3u) << "the tools still run";
}

// The unpacker moves along, since it is taken from the source directory alone. The next test goes
// from 200 to 300, where the directory can no longer be read.
TEST_F(Installer, LongSourceDirectoryStillWorks) {
    std::string dir = inst.deep("c", 200);
    ::rename(inst.at("c/INST/zedezur.exe").c_str(), inst.at(dir + "/zedezur.exe").c_str());
    fx::Result r = run("d\n", dir);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(inst.list("d/TAVRINK1"), (std::vector<std::string>{"kelm0.bi4", "put-kelm.bi4"}));
}

TEST_F(Installer, UnreadableSourceDirectoryRunsNoUnpacker) {
    std::string dir = inst.deep("c", 300);
    inst.standin("d/zedezur.exe", "dest-unpacker");
    fx::Result r = run("d\n", dir);
    // Only the first line is compared, as the steps that depend on the unpacker add their own
    // errors after it.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "Error : source directory: Result too large");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(log(), std::vector<std::string>{});
}

// A faulty setting ends the run with 2, where a failed step gives 1. The line feed in a value is
// shown as "?", which keeps the message to a single line.
TEST_F(Installer, SetupErrorsStopBeforeAnything) {
    struct Case {
        std::vector<std::string> env;
        std::string line;
    } cases[] = {
        {{"DOSDRIVES=C" + inst.at("c")}, "zozorozu: DOSDRIVES: 'C"},
        {{"DOSDRIVES=D=" + inst.at("d")}, "zozorozu: DOSDRIVES: the start directory"},
        {{"DOSDRIVES=" + inst.drives(), "DOSSPEAKER=loud"}, "zozorozu: DOSSPEAKER: 'loud'"},
        {{"DOSDRIVES=" + inst.drives(), "DOSSPEAKER=two\nlines"},
         "zozorozu: DOSSPEAKER: 'two?lines'"},
        {{"DOSDRIVES=" + inst.drives(), "DOSSPEAKER=wav:" + inst.at("none/tones.wav")},
         "zozorozu: DOSSPEAKER: " + inst.at("none/tones.wav") + ": No such file or directory"},
        {{"DOSDRIVES=" + inst.drives(), "DOSSPEAKER=wav:" + inst.at("d")},
         "zozorozu: DOSSPEAKER: " + inst.at("d") + ": Is a directory"},
    };
    for (auto &c : cases) {
        fx::Result r = fx::run(inst.at("c/INST"), "d\n", c.env);
        EXPECT_EQ(r.status, 2);
        // rfind with position 0 tests whether the text starts with c.line; what follows it in the
        // message is left open.
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // All the cases share one tree, so this single look at the log covers every run above.
    EXPECT_EQ(log(), std::vector<std::string>{});
}

} // namespace
