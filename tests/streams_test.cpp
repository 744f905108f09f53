// Standard input and file output in DOS text mode.

#include "dos.h"
#include "fixture.h"
#include "settings.h"
#include "support/check.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The characters get() gives for input, read in a child whose standard input is a pipe:
// each as its byte value, then "eof" once the stream has ended.
std::vector<int> readback(const std::string &input, int count) {
    std::string out = fx::forked(
                          [&] {
                              // Reads a fixed number of times rather than until the end, so a case
                              // can also check what a read after the end gives.
                              for (int i = 0; i < count; i++) {
                                  char c;
                                  dos::cin.get(c);
                                  // A read counts as ended only when both eof and fail are set.
                                  // The byte is sent either way, since the value get leaves on
                                  // failure is checked too.
                                  int v[2] = {(unsigned char)c, dos::cin.eof() && dos::cin.fail()};
                                  if (::write(1, v, sizeof v) != sizeof v)
                                      ::_exit(1);
                              }
                              ::_exit(0);
                          },
                          input)
                          .out;
    std::vector<int> got;
    int v[2];
    for (size_t at = 0; at + sizeof v <= out.size(); at += sizeof v) {
        std::memcpy(v, out.data() + at, sizeof v);
        // The sign carries the flag: a real 0xFF byte stays 255, while 0xFF from a failed read
        // becomes -255.
        got.push_back(v[1] ? -v[0] : v[0]);
    }
    return got;
}

TEST(Stdin, TextModeRules) {
    constexpr int eof = -0xFF; // 0xFF with the stream at its end and failed
    // The literals are split to keep the hex escape from swallowing the letter after it: \x1ad
    // would be one number. With d, 0x1A, e the stream ends at 0x1A, so e never arrives.
    struct Case {
        std::string input;
        std::vector<int> chars;
    } cases[] = {
        {"d\n", {'d', '\n', eof}},
        {"\r\nx", {'\n', 'x', eof}},
        {"a\rb\r\r\n", {'a', 'b', '\n'}},
        {"", {eof, eof}},
        {"\x1a"
         "d\n",
         {eof, eof}},
        {"d\x1a"
         "e",
         {'d', eof, eof}},
        {" 7", {' ', '7'}},
        {"\xa4", {0xA4, eof}},
        {"\xff", {0xFF, eof}},
    };
    // The length of chars sets the number of reads, so a list without eof, as for " 7", says
    // nothing about the end.
    for (auto &c : cases)
        EXPECT_EQ(readback(c.input, (int)c.chars.size()), c.chars)
            << testing::PrintToString(c.input);
}

struct Ofstream : testing::Test {
    fx::Tree t;
    void SetUp() override {
        t.mkdir("c/App");
        std::string drives = "C=" + t.at("c");
        // A failed assertion here is fatal, and GoogleTest then skips the test body, so no test
        // writes to an unconfigured drive.
        ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c")), "");
    }
};

TEST_F(Ofstream, LineFeedsBecomeCrLfAndNothingIsAppended) {
    dos::ofstream f("\\APP\\Out.Lsp");
    f.write("a\nb", 3) << '\n' << "c\n\nd" << dos::endl;
    f << "end";
    f.close();
    EXPECT_FALSE(f.fail());
    EXPECT_EQ(t.read("c/App/Out.Lsp"), "a\r\nb\r\nc\r\n\r\nd\r\nend");
}

TEST_F(Ofstream, ReplacesALongerFileWhole) {
    // The old content is longer than the new, so any of it left behind would show in the read
    // below.
    t.write("c/App/out.lsp", std::string(1000, 'o'));
    dos::ofstream f("\\app\\OUT.LSP");
    f << "new";
    f.close();
    EXPECT_EQ(t.read("c/App/out.lsp"), "new");
    EXPECT_FALSE(t.exists("c/App/OUT.LSP"));
}

TEST_F(Ofstream, EndlHandsLinesToTheFileAtOnce) {
    dos::ofstream f("\\app\\out");
    f << "one" << dos::endl << "two";
    // Read while f is still open: "two" has had no endl and reaches the file only at the close.
    EXPECT_EQ(t.read("c/App/out"), "one\r\n");
    f.close();
    EXPECT_EQ(t.read("c/App/out"), "one\r\ntwo");
}

TEST_F(Ofstream, FailuresAreSilentAndKept) {
    t.write("c/App/ro.lsp", "old", 0444);
    struct Case {
        const char *path;
        int err;
    } cases[] = {
        {"\\NOAPP\\x.lsp", dos::enoent}, {"\\app\\ro.lsp", dos::eacces}, {"\\app", dos::eacces}};
    for (auto &c : cases) {
        dos::ofstream f(c.path);
        f << "x" << dos::endl;
        f.close();
        EXPECT_TRUE(f.fail()) << c.path;
        EXPECT_EQ(dos::errnum, c.err) << c.path;
    }
    EXPECT_EQ(t.read("c/App/ro.lsp"), "old");
    EXPECT_FALSE(t.exists("c/NOAPP"));
}

TEST_F(Ofstream, NeverWritesThroughALink) {
    t.write("c/App/kelm0.bi4", "keep");
    ASSERT_EQ(::symlink("kelm0.bi4", t.at("c/App/put.lsp").c_str()), 0);
    dos::errnum = 0;
    dos::ofstream f("\\app\\put.lsp");
    f << "x" << dos::endl;
    f.close();
    EXPECT_TRUE(f.fail());
    EXPECT_EQ(dos::errnum, dos::enoent);
    EXPECT_EQ(t.read("c/App/kelm0.bi4"), "keep") << "the link's target, on the same disk";
}

TEST_F(Ofstream, FileSizeLimitKeepsWhatWasFlushed) {
    fx::inchild([] {
        // Set in a child, as the limit would otherwise bind the rest of the test process. Ten
        // bytes hold 1234 with its CR LF (6) and 5678 (4), so the second CR LF no longer fits.
        // With SIGXFSZ ignored, the write gives EFBIG instead of killing the child.
        struct rlimit lim = {10, 10};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        ::signal(SIGXFSZ, SIG_IGN);
        dos::ofstream f("\\app\\full");
        f << "1234" << dos::endl << "5678" << dos::endl << "more" << dos::endl;
        f << "rest";
        f.close();
        ::_exit(f.fail() && dos::errnum == dos::efbig ? 0 : 1);
    });
    EXPECT_EQ(t.read("c/App/full"), "1234\r\n5678") << "the first line, and what fit of the next";
}

} // namespace
