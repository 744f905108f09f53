// Program start: what the child gets, the limits, the error numbers and the exit status.

#include "dos.h"
#include "fixture.h"
#include "process/program.h"
#include "settings.h"
#include "sys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

// Runs small shell scripts through the DOS-style spawn call and checks what they received, what
// status came back and which error number a refused start left. The fixture gives each test a
// temporary tree whose c directory is drive C, with C:\Work as the start directory. A script
// started there writes one line to a record file outside the drive, and the tests read that file
// to tell a start that failed from one that ran. Two tests call the program examination directly,
// without starting anything, and the last checks the error texts by themselves.
extern char **environ;

namespace {

struct Spawn : testing::Test {
    fx::Tree t;
    void SetUp() override {
        t.mkdir("c/Work");
        std::string drives = "C=" + t.at("c");
        ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c/Work")), "");
    }
    // A program in C:\Work that records its arguments, directory and one variable.
    void recorder(const char *name, const std::string &extra = "") {
        t.write(std::string("c/Work/") + name,
                "#!/bin/sh\n"
                "echo \"$0|$*|$(/bin/pwd)|$ZOZ_PROBE\" >" +
                    t.at("record") + "\n" + extra,
                0755);
    }
    // A script that ran writes at least the separators and a newline, so an empty read can only
    // mean that nothing started. The newline from echo is cut off.
    std::string record() {
        std::string r = t.read("record");
        return r.empty() ? "<not started>" : r.substr(0, r.size() - 1);
    }
};

TEST_F(Spawn, ChildGetsArgumentsDirectoryAndEnvironment) {
    recorder("Tool.Exe");
    t.mkdir("c/Work/Sub");
    ASSERT_EQ(dos::chdir("sub"), 0);
    ::setenv("ZOZ_PROBE", "inherited", 1);
    // The name differs from the file in case and lacks its extension, so both have to be resolved.
    // The second "tool" is the child's argument zero and must not turn up among the recorded
    // arguments.
    EXPECT_EQ(dos::spawnlp(dos::P_WAIT, "\\work\\tool", "tool", "-e", "put-kelm.lsp", nullptr), 0);
    ::unsetenv("ZOZ_PROBE");
    EXPECT_EQ(record(),
              t.at("c/Work/Tool.Exe") + "|-e put-kelm.lsp|" + t.at("c/Work/Sub") + "|inherited");
}

TEST_F(Spawn, CommandLineOf126IsHandedOver127FailsAndStartsNothing) {
    recorder("t.exe");
    // Each argument counts with the space before it: 1 + 125 makes 126, which fits. Below, " a"
    // takes 2 and a space with 124 characters takes 125, so 127 is reached with two arguments and
    // the limit is shown to hold for the whole line.
    std::string arg125(125, 'x'), arg126(126, 'x');
    EXPECT_EQ(dos::spawnlp(dos::P_WAIT, "t", "t", arg125.c_str(), nullptr), 0);
    EXPECT_NE(record().find(arg125), std::string::npos);
    ::unlink(t.at("record").c_str());
    dos::errnum = 0;
    EXPECT_EQ(dos::spawnlp(dos::P_WAIT, "t", "t", "a", arg126.substr(2).c_str(), nullptr), -1);
    EXPECT_EQ(dos::errnum, dos::enomem);
    EXPECT_STREQ(dos::errtext(dos::errnum), "Not enough memory");
    EXPECT_EQ(record(), "<not started>");
}

TEST_F(Spawn, EnvironmentBlockMustStayUnder8192) {
    recorder("t.exe");
    const std::string program = "C:\\WORK\\T.EXE";
    for (int target : {8190, 8191, 8192, 8193}) {
        // The block, counted by hand: each string and its NUL, one more NUL, the count of 1 as
        // a 16-bit word, the program's path and its NUL.
        ::setenv("ZOZ_PAD", "", 1);
        // ZOZ_PAD is already set, though empty, so the loop below counts its name, equals sign and
        // NUL. Padding it with target - size characters then brings the block to exactly the
        // target.
        int size = 1 + 2 + (int)program.size() + 1;
        for (char **e = environ; *e; e++)
            size += (int)std::strlen(*e) + 1;
        ::setenv("ZOZ_PAD", std::string(target - size, 'p').c_str(), 1);
        ::unlink(t.at("record").c_str());
        // Cleared on each round, because a successful start is expected to leave the number at 0
        // and an earlier failure would otherwise show through.
        dos::errnum = 0;
        int status = dos::spawnlp(dos::P_WAIT, "t", "t", nullptr);
        bool fits = target < 8192;
        EXPECT_EQ(status, fits ? 0 : -1) << target;
        EXPECT_EQ(dos::errnum, fits ? 0 : dos::enomem) << target;
        EXPECT_EQ(record() == "<not started>", !fits) << target;
    }
    ::unsetenv("ZOZ_PAD");
}

// A normal exit gives its low byte, so 300 comes back as 44. An end by SIGINT gives 256 and one by
// SIGTERM 512. The scripts also signal their parent, which is this test process: it must withstand
// SIGINT and SIGQUIT while it waits, or the whole test program would die.
TEST_F(Spawn, ExitStatusInDosEncoding) {
    struct Case {
        const char *body;
        int status;
    } cases[] = {
        {"exit 0\n", 0},
        {"exit 3\n", 3},
        {"exit 300\n", 300 & 0xFF},
        {"kill -INT $PPID; kill -INT $$\n", 1 << 8}, // Ctrl-C reaches the child only
        {"kill -QUIT $PPID; kill -TERM $$\n", 2 << 8},
    };
    for (auto &c : cases) {
        recorder("t.exe", c.body);
        EXPECT_EQ(dos::spawnlp(dos::P_WAIT, "t", "t", nullptr), c.status) << c.body;
    }
}

TEST_F(Spawn, StartFailuresGiveTheirNumbers) {
    t.write("c/Work/noexec.exe", "#!/bin/sh\n", 0644);
    // The explicit length of 8 keeps the NUL bytes, at the first of which a plain literal would
    // end.
    t.write("c/Work/dosprog.exe", std::string("MZ\x90\0\x03\0\0\0", 8) + "dos", 0755);
    struct Case {
        const char *name;
        int err;
    } cases[] = {
        {"missing", dos::enoent},
        {"noexec", dos::eacces},
        {"dosprog", dos::enoexec},
        {"*.exe", dos::enoent},
    };
    for (auto &c : cases) {
        dos::errnum = 0;
        EXPECT_EQ(dos::spawnlp(dos::P_WAIT, c.name, c.name, nullptr), -1) << c.name;
        EXPECT_EQ(dos::errnum, c.err) << c.name;
    }
    EXPECT_STREQ(dos::errtext(dos::eacces), "Permission denied");
    EXPECT_STREQ(dos::errtext(dos::enoexec), "Exec format error");
}

// Only a regular file is examined for its kind, and nothing is opened that could block: a
// FIFO with no writer, a directory and a device are refused at once.
TEST_F(Spawn, OnlyARegularFileIsAProgram) {
    t.fifo("fifo.com");
    t.mkdir("dir.com");
    t.write("empty.com", "");
    struct Case {
        std::string host;
        int kind, err;
    } cases[] = {
        {t.at("fifo.com"), -1, dos::eacces}, {t.at("dir.com"), -1, dos::eacces},
        {"/dev/null", -1, dos::eacces},      {t.at("missing.com"), -1, dos::enoent},
        {t.at("empty.com"), 1, 0}, // a DOS image of nothing, which the machine refuses
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> image;
        int err = 0;
        EXPECT_EQ(dos::host::programkind({"C:\\X.COM", c.host}, image, err), c.kind) << c.host;
        EXPECT_EQ(err, c.err) << c.host;
    }
}

// A file swapped for another between its examination and its open is refused: the open
// would otherwise block on a FIFO, or load what was never examined.
TEST_F(Spawn, AFileSwappedBeforeItsOpenIsRefused) {
    // Static because the replacement open below is a lambda without captures, as a plain function
    // pointer requires, and can reach only such variables.
    static std::string path, swapin;
    for (const char *kind : {"fifo", "file"}) {
        path = t.at(std::string(kind) + ".com");
        swapin = t.at(std::string(kind) + ".new");
        // In the "file" round both files are regular and hold the same byte, so neither kind nor
        // content tells them apart: only the file's identity can give the swap away.
        t.write(std::string(kind) + ".com", "\xC3");
        if (std::string(kind) == "fifo")
            t.fifo("fifo.new");
        else
            t.write("file.new", "\xC3");
        sys::Override seam;
        seam.calls.open = [](const char *p, int flags, mode_t mode) {
            // The rename happens inside the open call itself, after the path has been examined and
            // before the real open sees it.
            if (path == p)
                ::rename(swapin.c_str(), p);
            return sys::libc().open(p, flags, mode);
        };
        std::vector<uint8_t> image;
        int err = 0;
        EXPECT_EQ(dos::host::programkind({"C:\\PROG.COM", path}, image, err), -1) << kind;
        EXPECT_EQ(err, dos::eacces) << kind;
    }
}

TEST_F(Spawn, BufferedOutputComesFirst) {
    recorder("t.exe", "echo child\n");
    int saved = ::dup(1);
    int out = ::open(t.at("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    // Without a newline this stays in the stdio buffer, while the child writes straight to handle
    // 1. Unless the spawn flushes first, the file would read "child" before "parent".
    std::printf("parent ");
    dos::spawnlp(dos::P_WAIT, "t", "t", nullptr);
    // Empties the buffer while handle 1 still points at the file, so text the spawn had left
    // behind would land there and fail the comparison.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(out);
    ::close(saved);
    EXPECT_EQ(t.read("out"), "parent child\n");
}

TEST(Errors, TableAndLine) {
    EXPECT_EQ(dos::sys_nerr, 37);
    EXPECT_STREQ(dos::errtext(2), "No such file or directory");
    EXPECT_STREQ(dos::errtext(4), "Too many open files");
    EXPECT_STREQ(dos::errtext(19), "Invalid argument");
    EXPECT_STREQ(dos::errtext(20), "Arg list too big");
    EXPECT_STREQ(dos::errtext(-1), "Unknown error");
    // The table holds numbers 0 to 36, so 37 is the first past its end.
    EXPECT_STREQ(dos::errtext(37), "Unknown error");
    testing::internal::CaptureStderr();
    dos::errnum = dos::enoent;
    dos::perror("Error : ");
    // The colon appears twice because perror puts its own ": " after the prefix it is given.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error : : No such file or directory\n");
}

} // namespace
