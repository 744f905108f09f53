// Genuine DOS programs (tests/dos/files_*.asm) using the file services, run end to end by the
// test tool dosrun on temporary disks: the files and directories they leave, what they report
// on standard error, their exit codes.

#include "fixture.h"
#include "support/dosprog.h"

#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Runs dosrun PROGRAM in host directory cwd with the disks given, in the test's environment,
// with nothing on standard input.
dp::Ran dosrun(const std::string &cwd, const std::string &drives, const std::string &program) {
    dp::Run r{{program}};
    r.dir = cwd;
    r.env = dp::inherited({"DOSDRIVES=" + drives, "DOSSPEAKER=none"});
    return dp::run(r);
}

using fx::local;

// Disk C with the programs in C:\BIN and the work directory C:\WORK, disk D empty.
struct DosFiles : testing::Test {
    fx::Tree t;
    void SetUp() override {
        t.mkdir("c/Work/Sub");
        t.mkdir("d");
        for (const char *p :
             {"files_rw.com", "files_dr.com", "files_fn.com", "files_ex.com", "files_ch.com"})
            t.write(std::string("c/Bin/") + p,
                    fx::Tree::slurp(std::string(DOS_PROGRAMS_DIR) + "/" + p));
    }
    dp::Ran run(const std::string &program) {
        return dosrun(t.at("c/Work"), "C=" + t.at("c") + ";D=" + t.at("d"), "C:\\BIN\\" + program);
    }
};

TEST_F(DosFiles, FilesCreatedReadDatedRenamedDeleted) {
    t.write("c/Work/old.txt", "old");
    t.write("c/Work/ro.txt", "ro", 0444);
    dp::Ran r = run("FILES_RW.COM");
    EXPECT_EQ(r.status, 0) << "the step that went wrong";
    EXPECT_EQ(r.err, "world\r\n");
    EXPECT_EQ(t.list("c/Work"), (std::vector<std::string>{"Sub", "ro.txt"}));
    EXPECT_EQ(t.list("c/Work/Sub"), std::vector<std::string>{"moved.txt"});
    EXPECT_EQ(t.read("c/Work/Sub/moved.txt"), "hello, world");
    EXPECT_EQ(t.read("c/Work/ro.txt"), "ro");
    struct stat st;
    ASSERT_EQ(::stat(t.at("c/Work/Sub/moved.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, local(1997, 12, 30, 12, 0, 0));
}

TEST_F(DosFiles, DirectoriesMadeEnteredAndRemoved) {
    dp::Ran r = run("FILES_DR.COM");
    EXPECT_EQ(r.status, 0) << "the step that went wrong";
    EXPECT_EQ(r.err, "WORK\\NEWDIR\r\nD:\r\n");
    EXPECT_EQ(t.list("c/Work"), std::vector<std::string>{"Sub"});
}

TEST_F(DosFiles, FindListsWhatDosProgramsCanSee) {
    t.write("c/Work/b.dat", "");
    t.write("c/Work/A.TXT", "");
    t.write("c/Work/long name.txt", "");
    t.write("c/Work/averylongname.txt", "");
    dp::Ran r = run("FILES_FN.COM");
    EXPECT_EQ(r.err, ".\r\n..\r\nA.TXT\r\nB.DAT\r\nSUB\r\n");
    EXPECT_EQ(r.status, 5) << "five names";
}

TEST_F(DosFiles, AChildWritesThroughTheHandleItInherited) {
    dp::Ran r = run("FILES_EX.COM");
    EXPECT_EQ(r.status, 0) << "the step that went wrong";
    EXPECT_EQ(t.read("c/Work/shared.txt"), "parent child again");
    EXPECT_EQ(t.read("c/Work/kept.txt"), "") << "the handle kept back was not the child's";
}

} // namespace
