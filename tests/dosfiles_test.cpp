// Genuine DOS programs (tests/dos/files_*.asm) using the file services, run end to end by the
// test tool dosrun on temporary disks: the files and directories they leave, what they report
// on standard error, their exit codes.

#include "fixture.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Ran {
    int code = -1;   // exit code, or -1 when it did not exit
    std::string err; // standard error
};

// Runs dosrun PROGRAM in host directory cwd with the disks given, in a session of its own,
// with nothing on standard input.
Ran dosrun(const std::string &cwd, const std::string &drives, const std::string &program) {
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return {};
    std::vector<std::string> env = {"DOSDRIVES=" + drives, "DOSSPEAKER=none"};
    for (const char *keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char *v = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + v);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(pipefd[1], 2);
        ::close(pipefd[0]);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        std::vector<char *> envp;
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string tool = DOSRUN;
        char *argv[] = {tool.data(), const_cast<char *>(program.c_str()), nullptr};
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    Ran r;
    char buf[512];
    for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;)
        r.err.append(buf, (size_t)n);
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        r.code = WEXITSTATUS(status);
    return r;
}

time_t local(int y, int mo, int d, int h, int mi, int s) {
    struct tm tm = {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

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
    Ran run(const std::string &program) {
        return dosrun(t.at("c/Work"), "C=" + t.at("c") + ";D=" + t.at("d"), "C:\\BIN\\" + program);
    }
};

TEST_F(DosFiles, FilesCreatedReadDatedRenamedDeleted) {
    t.write("c/Work/old.txt", "old");
    t.write("c/Work/ro.txt", "ro", 0444);
    Ran r = run("FILES_RW.COM");
    EXPECT_EQ(r.code, 0) << "the step that went wrong";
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
    Ran r = run("FILES_DR.COM");
    EXPECT_EQ(r.code, 0) << "the step that went wrong";
    EXPECT_EQ(r.err, "WORK\\NEWDIR\r\nD:\r\n");
    EXPECT_EQ(t.list("c/Work"), std::vector<std::string>{"Sub"});
}

TEST_F(DosFiles, FindListsWhatDosProgramsCanSee) {
    t.write("c/Work/b.dat", "");
    t.write("c/Work/A.TXT", "");
    t.write("c/Work/long name.txt", "");
    t.write("c/Work/averylongname.txt", "");
    Ran r = run("FILES_FN.COM");
    EXPECT_EQ(r.err, ".\r\n..\r\nA.TXT\r\nB.DAT\r\nSUB\r\n");
    EXPECT_EQ(r.code, 5) << "five names";
}

TEST_F(DosFiles, AChildWritesThroughTheHandleItInherited) {
    Ran r = run("FILES_EX.COM");
    EXPECT_EQ(r.code, 0) << "the step that went wrong";
    EXPECT_EQ(t.read("c/Work/shared.txt"), "parent child again");
    EXPECT_EQ(t.read("c/Work/kept.txt"), "") << "the handle kept back was not the child's";
}

} // namespace
