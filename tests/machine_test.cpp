// The DOS machine's core: genuine DOS programs built from source (tests/dos/core_*), run as
// the installer runs its tools (dosrun), on temporary disks, with their standard error read
// back. A few tests run the machine in this process, to see inside it.

#include "dos.h"
#include "files/disks.h"
#include "fixture.h"
#include "machine/machine.h"
#include "seam.h"
#include "settings.h"
#include "support/dosprog.h"
#include "sys.h"
#include "term.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const std::string programs = DOS_PROGRAMS_DIR;

// Copies the named test programs onto a temporary disk C.
struct Disk : fx::Tree {
    explicit Disk(const std::vector<std::string> &names) {
        for (const std::string &n : names)
            write(n, slurp(programs + "/" + n));
    }
    std::string drives() const {
        return "DOSDRIVES=C=" + dir;
    }
};

// What every run gets besides its own environment: no speaker, and the sanitizers' settings
// where the tests run under them.
std::vector<std::string> extras() {
    std::vector<std::string> e{"DOSSPEAKER=none"};
    fx::carried(e);
    return e;
}

std::vector<std::string> with(std::vector<std::string> env) {
    for (const std::string &e : extras())
        env.push_back(e);
    return env;
}

// Runs dosrun with args in dir, input as its standard input, the environment exactly env with
// the extras; onstart, if given, gets its pid and the stderr read so far each time more arrives.
dp::Ran dosrun(const std::string &dir, const std::vector<std::string> &args,
               const std::string &input, const std::vector<std::string> &env,
               const std::function<void(pid_t, const std::string &)> &onstart = {}) {
    dp::Run r{args};
    r.dir = dir;
    r.env = with(env);
    r.input = input;
    r.onerr = onstart;
    return dp::run(r);
}

dp::Ran dosrun(const Disk &d, const std::vector<std::string> &args, const std::string &input = "") {
    return dosrun(d.dir, args, input, {d.drives()});
}

// ---- Loading ---------------------------------------------------------------------------------

TEST(Machine, CommandTailAndFcbsAsDosParsesThem) {
    Disk d({"core_tail.com"});
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-ghr", "-y"}, "0000 0008  -ghr -y\r0000 -GHR       0000 -Y         "},
        {{"put-kelm.bi4", "30", "12", "97"},
         "0000 0016  put-kelm.bi4 30 12 97\r0000 PUT-KELMBI40000 30         "},
        {{"c:foo.*", "x:b?r"}, "FF00 000E  c:foo.* x:b?r\r0003 FOO     ???0018 B?R        "},
        {{"a:*.c"}, "00FF 0006  a:*.c\r0001 ????????C  0000            "},
        {{}, "0000 0000 \r0000            0000            "},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"CORE_TAIL.COM"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        dp::Ran r = dosrun(d, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Machine, EnvironmentThenTheProgramsPath) {
    Disk d({"core_env.com"});
    d.mkdir("bin");
    dp::Ran r = dosrun(d.dir, {"core_env"}, "",
                       {d.drives(), "FOO=bar baz", "PATH=" + d.at("bin") + ":/usr/bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string rest;
    for (const std::string &e : extras())
        rest += e + "|";
    EXPECT_EQ(r.err, "DOSDRIVES=C=" + d.dir + "|FOO=bar baz|PATH=C:\\bin|" + rest +
                         "#0001 C:\\CORE_ENV.COM");
}

TEST(Machine, AnExeIsLoadedWithItsRelocationsAndStack) {
    Disk d({"core_exe.exe"});
    dp::Ran r = dosrun(d, {"core_exe"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "from the data segment 0000 0012 0200 0000 ");
}

// An EXE header of 32 bytes with the given fields, then body.
std::string exe(uint16_t last, uint16_t pages, uint16_t relocs, uint16_t hdrparas,
                uint16_t minalloc, uint16_t table, const std::string &body) {
    uint16_t f[16] = {0x5A4D, last, pages, relocs, hdrparas, minalloc, 0xFFFF, 0,
                      0x100,  0,    0,     0,      table,    0,        0,      0};
    std::string s((const char *)f, 32);
    return s + body;
}

TEST(Machine, FileNamesParsedIntoFcbs) {
    Disk d({"core_parse.com"});
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"c:put-kelm.lsp", "*.bi?"}, "0000 000F 0003 PUT-KELMLSP0001 0006 0000 ????????BI?"},
        {{"x:a", "b.c"}, "00FF 0004 0018 A          0000 0004 0000 B       C  "},
        {{}, "0000 0000 0000            0000 0000 0000            "},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"core_parse.com"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        dp::Ran r = dosrun(d, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err) << c.args.size();
    }
}

TEST(Machine, ImagesThatCannotBeLoadedFailTheStart) {
    std::string ret(16, '\0');
    ret[0] = (char)0xB8; // mov ax, 4C00h; int 21h
    ret[2] = 0x4C;
    ret[3] = (char)0xCD;
    ret[4] = 0x21;
    std::string reloc(4, '\0');
    struct Case {
        const char *what;
        std::string image;
        int code; // dosrun's status
        std::string err;
    } cases[] = {
        {"truncated header", std::string("MZ\x10\x00\x01\x00", 6), 255,
         "dosrun: Exec format error\n"},
        {"header beyond the file", exe(48, 1, 0, 40, 0, 0, ret), 255,
         "dosrun: Exec format error\n"},
        {"no pages", exe(0, 0, 0, 2, 0, 0, ret), 255, "dosrun: Exec format error\n"},
        {"relocation table beyond the file", exe(52, 1, 4, 2, 0, 30, ret), 255,
         "dosrun: Exec format error\n"},
        {"relocation outside the image",
         exe(52, 1, 1, 3, 0, 32, std::string("\x20\x00\x00\x00", 4) + std::string(12, '\0') + ret),
         255, "dosrun: Exec format error\n"},
        {"more than memory holds", exe(48, 1, 0, 2, 0xF000, 0, ret), 255,
         "dosrun: Not enough memory\n"},
        {"a COM image over 65280 bytes", std::string(65281, '\x90'), 255,
         "dosrun: Not enough memory\n"},
        {"a loadable EXE", exe(48, 1, 0, 2, 0, 0, ret), 0, ""},
        {"an EXE whose header claims pages the file lacks", exe(0, 3, 0, 2, 0, 0, ret), 255,
         "dosrun: Exec format error\n"},
    };
    for (const Case &c : cases) {
        fx::Tree t;
        t.write("prog.exe", c.image);
        dp::Ran r = dosrun(t.dir, {"prog.exe"}, "", {"DOSDRIVES=C=" + t.dir});
        EXPECT_EQ(r.status, c.code) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(Machine, OverlaysLoadedWhereTheProgramSays) {
    Disk d({"core_ovl.com"});
    d.write("plain.ovl", std::string("\x34\x12overla", 8));
    d.write("reloc.ovl", exe(40, 1, 1, 2, 0, 28, std::string("\x34\x12relocd", 8)));
    d.write("bad.ovl", exe(40, 1, 1, 2, 0, 28, std::string("\x34\x12", 2)).substr(0, 29));
    struct Case {
        const char *file;
        std::string begins, ends; // a plain image's first word is not relocated
    } cases[] = {
        {"plain.ovl", "0000 0000 ", "overla"},
        {"reloc.ovl", "0000 0000 1234 relocd", ""},
        {"bad.ovl", "000B 0001 ", ""},
        {"absent.ovl", "0002 0001 ", ""},
    };
    for (const Case &c : cases) {
        dp::Ran r = dosrun(d, {"core_ovl.com", c.file});
        EXPECT_EQ(r.status, 0) << c.file;
        EXPECT_EQ(r.err.substr(0, c.begins.size()), c.begins) << c.file << ": " << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.ends.size()), c.ends) << c.file << ": " << r.err;
    }
}

TEST(Machine, ADosImageNeedsOnlyBeReadable) {
    Disk d({"core_exit.com"});
    ::chmod(d.at("core_exit.com").c_str(), 0444);
    EXPECT_EQ(dosrun(d, {"core_exit.com", "c", "7"}).status, 7);
    if (::geteuid() != 0) {
        ::chmod(d.at("core_exit.com").c_str(), 0);
        EXPECT_EQ(dosrun(d, {"core_exit.com", "c", "7"}).err, "dosrun: Permission denied\n");
    }
}

// ---- Ending ------------------------------------------------------------------------------------

TEST(Machine, ExitCodesComeBackWhole) {
    Disk d({"core_exit.com"});
    for (int code = 0; code < 256; code++) {
        dp::Ran r = dosrun(d, {"core_exit.com", "c", std::to_string(code)});
        ASSERT_EQ(r.status, code) << r.err;
    }
}

TEST(Machine, WaysOfEnding) {
    Disk d({"core_exit.com"});
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"z"}, 0},        // 00h
        {{"t"}, 0},        // INT 20h
        {{"k"}, 203},      // INT 27h: resident, type 3
        {{"r", "9"}, 203}, // 31h
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"core_exit.com"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(dosrun(d, args).status, c.code) << c.args[0];
    }
}

TEST(Machine, FaultsEndTheProgramWithTheirLine) {
    Disk d({"core_fault.com"});
    struct Case {
        const char *arg;
        const char *why;
    } cases[] = {
        {"d", "division by zero"},
        {"i", "invalid opcode"},
        {"j", "jump outside memory"},
        {"b", "unsupported interrupt 60h"},
        {"w", "memory control blocks destroyed"},
        {"h", "halted with interrupts disabled"},
    };
    for (const Case &c : cases) {
        dp::Ran r = dosrun(d, {"core_fault.com", c.arg});
        EXPECT_EQ(r.status, 202) << c.arg;
        EXPECT_EQ(r.err, std::string("dosrun: ended with type 2: ") + c.why + "\n") << c.arg;
    }
    EXPECT_EQ(dosrun(d, {"core_fault.com", "s"}).status, 0);  // a HLT with interrupts on goes on
    EXPECT_EQ(dosrun(d, {"core_fault.com", "e"}).status, 40); // its own division handler ran
}

TEST(Machine, TheInstallerGoesOnAfterADosToolThatFaulted) {
    fx::Install t;
    // VIZAV.COM is taken before the unpacker's vizav.exe: ud2.
    t.write("d/TAVRINK1/vizav.com", std::string("\x0F\x0B", 2));
    fx::Result r = fx::run(t.at("c/INST"), "d\n", {"DOSDRIVES=" + t.drives(), "DOSSPEAKER=none"});
    EXPECT_EQ(r.err, "Error : vizav: invalid opcode\n");
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> log = t.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].substr(0, 7), "zovo_d|");
}

// ---- Memory and children
// -------------------------------------------------------------------------

std::vector<unsigned> words(const std::string &s) {
    std::vector<unsigned> w;
    for (size_t at = 0; at + 4 <= s.size(); at += 5)
        w.push_back((unsigned)std::stoul(s.substr(at, 4), nullptr, 16));
    return w;
}

TEST(Machine, MemoryCallsGiveDosErrorsAndTheLargestBlock) {
    Disk d({"core_mem.com"});
    dp::Ran r = dosrun(d, {"core_mem.com"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<unsigned> w = words(r.err); // AX CF BX for each call
    ASSERT_EQ(w.size(), 18u) << r.err;
    EXPECT_EQ(w[1], 0u); // shrink to 1000h: done
    EXPECT_EQ(w[3], 8u); // FFFFh: not enough memory,
    EXPECT_EQ(w[4], 1u);
    unsigned largest = w[5]; // with the largest block in BX
    EXPECT_GT(largest, 0x8000u);
    EXPECT_EQ(w[7], 0u);  // the largest: given
    EXPECT_EQ(w[10], 0u); // freed
    EXPECT_EQ(w[12], 9u); // no block there
    EXPECT_EQ(w[13], 1u);
    EXPECT_EQ(w[15], 8u); // its own block past memory: no,
    EXPECT_EQ(w[16], 1u);
    EXPECT_EQ(w[17], 0x1000u + 1 + largest); // but this much
}

// A DOS program starts DOS children only: a host program, script or ELF, executable or not,
// is refused with 11 and never runs. The name is held to 8.3 as every call holds it.
TEST(Machine, ExecOfDosChildrenOnly) {
    Disk d({"core_exec.com"});
    d.write("exit.com", fx::Tree::slurp(programs + "/core_exit.com"));
    d.write("fault.com", fx::Tree::slurp(programs + "/core_fault.com"));
    d.write("hostkid", "#!/bin/sh\necho \"${0##*/}|$*\" >&2\nexit 7\n", 0755);
    d.write("noexec", "#!/bin/sh\nexit 0\n", 0644);
    d.write("elf", fx::Tree::slurp("/bin/true"), 0755);
    d.write("longname.com", fx::Tree::slurp(programs + "/core_exit.com"));
    d.write("longname1.com", fx::Tree::slurp(programs + "/core_fault.com"));
    d.mkdir("dir.com");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"EXIT.COM", "c", "42"}, "4B00 0000 002A ok"},
        {{"exit.com", "z"}, "4B00 0000 0000 ok"},
        {{"FAULT.COM", "i"}, "4B00 0000 0200 ok"},
        {{"hostkid", "a", "b"}, "000B 0001 0000 ok"},
        {{"noexec"}, "000B 0001 0000 ok"},
        {{"elf"}, "000B 0001 0000 ok"},
        {{"LONGNAME1.COM", "c", "9"}, "4B00 0000 0009 ok"},
        {{"absent.com"}, "0002 0001 0000 ok"},
        {{"dir.com"}, "0005 0001 0000 ok"},
        {{"CLOCK$"}, "0005 0001 0000 ok"},
        {{"nul.com"}, "0005 0001 0000 ok"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"core_exec.com"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        dp::Ran r = dosrun(d, args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

// The directory a program was started in is its starter's (the installer's deletions are
// to happen there): the program may not rename or remove it to put another in its place.
TEST(Machine, TheStartersDirectoryStaysWhereItIs) {
    Disk d({});
    d.write("TAVRINK1/swap.com", fx::Tree::slurp(programs + "/hst_swap.com"));
    d.write("USERDIR/vizav.ini", "the user's");
    dp::Ran r = dosrun(d.at("TAVRINK1"), {"swap.com"}, "", {d.drives()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(d.exists("TAVRINK1/swap.com"));
    EXPECT_EQ(d.read("USERDIR/vizav.ini"), "the user's");
}

// A child's end, however it comes, gives back its memory and the parent's vectors 22h-24h
// (the child had pointed them into its own memory, freed now).
TEST(Machine, AChildsEndGivesBackItsMemoryAndTheVectors) {
    Disk d({"core_ends.com"});
    d.write("grab.com", fx::Tree::slurp(programs + "/core_grab.com"));
    struct Case {
        const char *how;
        std::string err;
    } cases[] = {
        {"x", "0000 ok"},
        {"u", "0200 ok"},
        {"d", "0200 ok"},
    };
    for (const Case &c : cases) {
        dp::Ran r = dosrun(d, {"core_ends.com", c.how});
        EXPECT_EQ(r.status, 0) << c.how;
        EXPECT_EQ(r.err, c.err) << c.how;
    }
}

// The engine keeps translated code until the program itself writes over it: code that a
// service puts into memory must run as it now stands.
TEST(Machine, CodeReadFromAFileOverCodeThatRanRunsAsRead) {
    Disk d({"core_reload.com"});
    d.write("code.bin", std::string("\xB0\x02\xC3", 3));
    EXPECT_EQ(dosrun(d, {"core_reload.com"}).status, 12);
}

// Self-modifying code runs as it now stands on every engine version (2.1.0 and 2.1.1 need a
// measure of the machine's own: after a store into data they miss the stores into code in
// the same page): each case exits with what its code gave.
TEST(Machine, SelfModifyingCodeRunsAsItNowStands) {
    Disk d({"core_smc.com"});
    struct Case {
        const char *how;
        int code;
    } cases[] = {
        {"c", 6},  // a store into the current block, over an instruction after it
        {"n", 6},  // into the next block, translated before
        {"p", 6},  // into a routine on another page of code
        {"m", 30}, // a routine copied by rep movsb over code that ran, in the code's page
        {"f", 12}, // a file read (3Fh) over the routine copied and run before
        {"e", 12}, // two children started by exec at the same place
        {"b", 5},  // into the running block, over an instruction the next round runs
        {"d", 12}, // a routine copied twice into a page that held only data, run each time
    };
    for (const Case &c : cases)
        EXPECT_EQ(dosrun(d, {"core_smc.com", c.how}).status, c.code) << c.how;
}

// ---- Keyboard and Ctrl-C -----------------------------------------------------------------------

TEST(Machine, KeysFromAPipe) {
    Disk d({"core_keys.com", "core_line.com"});
    struct Case {
        const char *prog;
        std::string input;
        int code;
        std::string err;
    } cases[] = {
        {"core_keys.com", "ab q", 0, "keys: 0061 0062 0020 0071 "},
        {"core_keys.com", "ab", 202,
         "keys: 0061 0062 dosrun: ended with type 2: end of input while waiting for a key\n"},
        {"core_line.com", "hello\r\nrest", 0, "0005 hello"},
        {"core_line.com", "ab\bc\n", 0, "0002 ac"},
        {"core_line.com", "0123456789abc\r", 0, "0009 012345678"},
        {"core_line.com", "", 202,
         "dosrun: ended with type 2: end of input while waiting for a key\n"},
    };
    for (const Case &c : cases) {
        dp::Ran r = dosrun(d, {c.prog}, c.input);
        EXPECT_EQ(r.status, c.code) << c.input;
        EXPECT_EQ(r.err, c.err) << c.input;
    }
}

// A read of redirected input gives what has come so far, not all it asked for: the writer
// here keeps the pipe open until the program has shown the bytes sent (kbd_line "h" reads
// 128 bytes at a time), within a bound that only a read waiting for all 128 reaches.
TEST(Machine, ARedirectedReadOfALivePipeGivesWhatHasCome) {
    Disk d({"kbd_line.com"});
    dp::Run run{{"kbd_line.com", "h"}};
    run.dir = d.dir;
    run.env = with({d.drives()});
    run.input = "abc";
    run.out = dp::Out::null;
    run.deadline = 30;
    std::string early;
    run.holdinput = [&](const std::string &err) {
        if (err.find("0003 616263") == std::string::npos)
            return false;
        early = err;
        return true;
    };
    dp::Ran r = dp::run(run);
    EXPECT_NE(early.find("0003 616263"), std::string::npos)
        << "the bytes came back while the pipe was open: " << early;
    EXPECT_EQ(r.err, "0003 616263\r\n0000 \r\neof");
    EXPECT_TRUE(r.ended == dp::Ran::End::exited && r.status == 0) << r.status;
}

TEST(Machine, CtrlCEndsTheProgramUnlessItTookInt23) {
    Disk d({"core_ctrlc.com"});
    struct Case {
        const char *arg;
        int code;
    } cases[] = {{"spin", 201}, {"own", 23}};
    for (const Case &c : cases) {
        bool sent = false;
        dp::Ran r = dosrun(d.dir, {"core_ctrlc.com", c.arg}, "", {d.drives()},
                           [&](pid_t pid, const std::string &err) {
                               if (!sent && err.find("ready") != std::string::npos) {
                                   ::kill(pid, SIGINT);
                                   sent = true;
                               }
                           });
        EXPECT_TRUE(sent);
        EXPECT_EQ(r.status, c.code) << c.arg << ": " << r.err;
    }
}

// ---- Console -----------------------------------------------------------------------------------

TEST(Machine, ConsoleOutputLandsOnTheScreen) {
    fx::Tree t;
    t.write("hello.com", fx::Tree::slurp(programs + "/core_hello.com"));
    dp::Run run{{"hello.com"}};
    run.dir = t.dir;
    run.env = with({"DOSDRIVES=C=" + t.dir, "LANG=C.UTF-8"});
    run.in = dp::In::terminal;
    auto s = dp::pty(run);
    EXPECT_TRUE(s->until([](const term::Screen &sc) { return sc.text(3) == "done"; }));
    EXPECT_EQ(s->screen.text(1), "Hello, DOS");
    EXPECT_EQ(s->screen.text(2), "two     calls");
    int ws = s->finish();
    EXPECT_EQ(WEXITSTATUS(ws), 0);
}

TEST(Machine, KeysFromTheTerminalThenCtrlCWhileWaiting) {
    fx::Tree t;
    t.write("keys.com", fx::Tree::slurp(programs + "/core_keys.com"));
    dp::Run run{{"keys.com"}};
    run.dir = t.dir;
    run.env = with({"DOSDRIVES=C=" + t.dir, "LANG=C.UTF-8"});
    run.in = dp::In::terminal;
    auto s = dp::pty(run);
    EXPECT_TRUE(s->until([](const term::Screen &sc) { return sc.text(1) == "keys:"; }));
    s->type("ab");
    // Each key read at once, without echo: only the program's own output shows.
    EXPECT_TRUE(s->until([](const term::Screen &sc) { return sc.text(1) == "keys: 0061 0062"; }))
        << s->screen.text(1);
    s->signal(SIGINT);
    int ws = s->finish();
    EXPECT_EQ(WEXITSTATUS(ws), 201) << s->output;
}

// ---- Inside the machine ------------------------------------------------------------------------

struct InProcess : ::testing::Test {
    fx::Tree t;
    void SetUp() override {
        std::string drives = "C=" + t.dir;
        ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.dir), "");
    }
    // Runs prog (with its one argument, if any) with its standard error into a file; returns
    // the exit status.
    int run(const char *prog, std::string &err, const char *arg = nullptr) {
        int saved = ::dup(2);
        int fd = ::open(t.at("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
        int status = dos::spawnlp(dos::P_WAIT, prog, prog, arg, nullptr);
        ::dup2(saved, 2);
        ::close(saved);
        err = t.read("stderr");
        return status;
    }
};

TEST_F(InProcess, StoppedHundredsOfTimesTheResultIsExact) {
    t.write("loop.com", fx::Tree::slurp(programs + "/core_loop.com"));
    uint64_t before = dos::machine::restarts();
    std::string err;
    EXPECT_EQ(run("loop.com", err), 0);
    // 300 rounds of 1000h + FFFh + ... + 1, cut to 32 bits.
    uint32_t sum = 300u * (0x1000u * 0x1001u / 2);
    char want[16];
    std::snprintf(want, sizeof want, "%04X %04X ", sum >> 16, sum & 0xFFFF);
    EXPECT_EQ(err, want);
    EXPECT_GE(dos::machine::restarts() - before, 300u); // into its own handler, each round
}

// The same loop, making no call, with INT 1Ch its own: every tick is delivered from inside
// the engine's run, each one a stop and a start again at the program's handler.
TEST_F(InProcess, TicksIntoTheProgramsOwnHandlerLeaveTheResultExact) {
    t.write("sum.com", fx::Tree::slurp(programs + "/tick_sum.com"));
    uint64_t before = dos::machine::restarts();
    std::string err;
    EXPECT_EQ(run("sum.com", err), 0);
    unsigned hi = 0, lo = 0, rounds = 0, ticks = 0;
    ASSERT_EQ(std::sscanf(err.c_str(), "%x %x %x %x", &hi, &lo, &rounds, &ticks), 4) << err;
    EXPECT_EQ(hi << 16 | lo, (uint32_t)(rounds * (0x1000u * 0x1001u / 2)));
    EXPECT_GE(ticks, 3u) << "the loop lasts until its handler has seen three ticks";
    EXPECT_GE(dos::machine::restarts() - before, ticks);
}

int openfds() {
    int n = 0;
    if (DIR *d = ::opendir("/proc/self/fd")) {
        while (::readdir(d))
            n++;
        ::closedir(d);
    }
    return n;
}

TEST_F(InProcess, NothingIsLeftBehind) {
    t.write("exit.com", fx::Tree::slurp(programs + "/core_exit.com"));
    std::string err;
    run("exit.com", err); // the engine loaded once
    int fds = openfds();
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(run("exit.com", err), 0);
    EXPECT_EQ(openfds(), fds);
}

// Where the file system keeps the execute bits whatever a chmod says (a vfat disk: here the
// seam's chmod that does nothing), a file a DOS program wrote is remembered and never
// started on the host; a host program it never wrote starts as ever.
TEST_F(InProcess, AFileWhoseBitsStayIsNeverStartedOnTheHost) {
    t.write("tool.com", fx::Tree::slurp(programs + "/hst_tool.com"));
    t.write("TAVRINK1/vizav.exe", fx::Tree::slurp(programs + "/nothing.com"), 0755);
    t.write("TAVRINK1/other.exe", "#!/bin/sh\nexit 3\n", 0755);
    sys::Override seam;
    seam.calls.fchmod = [](int, mode_t) { return 0; };
    std::string err;
    EXPECT_EQ(run("tool.com", err), 11) << err;
    struct stat st {};
    ASSERT_EQ(::stat(t.at("TAVRINK1/vizav.exe").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "the bits stayed";
    EXPECT_EQ(t.read("TAVRINK1/vizav.exe").substr(0, 2), "#!");
    dos::errnum = 0;
    EXPECT_EQ(run("TAVRINK1\\VIZAV.EXE", err), -1);
    EXPECT_EQ(dos::errnum, dos::eacces);
    EXPECT_FALSE(t.exists("pwned")) << "the script never ran";
    EXPECT_EQ(run("TAVRINK1\\OTHER.EXE", err), 3);
}

// However a started program moves, the installer has its disks back as they were at its end:
// the current disk, and each disk's current directory with what is known of it (whether it
// goes through no link, which spares the paths from it a check).
TEST_F(InProcess, TheStartedProgramsMovesAreUndoneAtItsEnd) {
    t.write("c/INST/cd.com", fx::Tree::slurp(programs + "/hst_cd.com"));
    t.mkdir("d");
    std::string drives = "C=" + t.at("c") + ";D=" + t.at("d");
    ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("d")), "");
    ASSERT_EQ(dos::chdir("C:\\INST"), 0);
    const dos::host::Disks before = dos::host::disks();
    std::string err;
    EXPECT_EQ(run("C:\\INST\\CD.COM", err), 0) << err;
    EXPECT_TRUE(t.exists("d/tavrink1/vizav.ini")) << "it moved to D:\\TAVRINK1";
    const dos::host::Disks &after = dos::host::disks();
    EXPECT_EQ(after.current, before.current);
    for (int i = 0; i < 26; i++) {
        EXPECT_EQ(after.disk[i].cwd, before.disk[i].cwd) << (char)('A' + i);
        EXPECT_EQ(after.disk[i].plaincwd, before.disk[i].plaincwd) << (char)('A' + i);
    }
}

// The descriptors this process holds on files under dir: the program's own, whatever else
// the process keeps open (the controlling terminal, which the console opens at first use).
int openunder(const std::string &dir) {
    int n = 0;
    if (DIR *d = ::opendir("/proc/self/fd")) {
        while (dirent *e = ::readdir(d)) {
            char target[4096];
            std::string link = std::string("/proc/self/fd/") + e->d_name;
            ssize_t len = ::readlink(link.c_str(), target, sizeof target - 1);
            if (len > 0 && std::string(target, (size_t)len).rfind(dir + "/", 0) == 0)
                n++;
        }
        ::closedir(d);
    }
    return n;
}

// A run that ends with the memory chain destroyed closes the files open in it all the same.
TEST_F(InProcess, AnEndWithTheMemoryChainDestroyedClosesItsFiles) {
    t.write("wipe.com", fx::Tree::slurp(programs + "/hst_wipe.com"));
    std::string err;
    EXPECT_EQ(run("wipe.com", err), 2 << 8);
    EXPECT_EQ(dos::machine::endreason(), "memory control blocks destroyed");
    EXPECT_TRUE(t.exists("wipe.txt"));
    EXPECT_EQ(openunder(t.dir), 0) << "WIPE.TXT is still open";
}

// ---- The machine's time on the injected clock -----------------------------------------------

// The machine's waits and ticks on the virtual clock, which moves only in the machine's own
// sleeps: INT 15h/86h, HLT, the looks that idle till the tick. A Ctrl-C comes at ctrlcat; a
// run still going at limit is ended by SIGQUIT, so that a wait that never ends fails.
struct Clocked : InProcess {
    static constexpr int64_t ms = 1000000;
    static constexpr int64_t limit = 30000 * ms;
    static inline int64_t start = 0, ctrlcat = 0;
    static inline bool sentint = false, sentquit = false;

    fx::VirtualClock clock;
    int savedin = -1;

    void SetUp() override {
        InProcess::SetUp();
        start = clock.now;
        ctrlcat = 0;
        sentint = sentquit = false;
        clock.seam.calls.clock_nanosleep = sleep;
        // Standard input at its end: a key looked for cannot come.
        savedin = ::dup(0);
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::close(null);
    }
    void TearDown() override {
        ::dup2(savedin, 0);
        ::close(savedin);
    }

    static int sleep(clockid_t clock, int flags, const timespec *t, timespec *rest) {
        int r = fx::VirtualClock::nanosleep(clock, flags, t, rest);
        int64_t in = fx::VirtualClock::now - start;
        if (ctrlcat && in >= ctrlcat && !sentint && (sentint = true))
            ::raise(SIGINT);
        if (in >= limit && !sentquit && (sentquit = true))
            ::raise(SIGQUIT);
        return r;
    }

    int64_t elapsed() const {
        return clock.now - start;
    }
};

TEST_F(Clocked, WaitsAndTicksComeOutExactly) {
    constexpr double tick = 65536e9 / 1193181; // ns
    struct Case {
        const char *arg, *what;
        int status;
        int64_t from, to; // the virtual time the run takes, ns
        int64_t ctrlc;
    } cases[] = {
        {"c", "a Ctrl-C cuts a 10 s wait of 15h/86h short", 1 << 8, 500 * ms, 520 * ms, 500 * ms},
        {"m", "IRQ 0 masked at port 21h comes only once unmasked", 0, 900 * ms, 900 * ms, 0},
        {"r", "channel 0 at divisor 16384: 36 ticks in 0.5 s", 36, 500 * ms, 500 * ms, 0},
        {"g", "the 18 ticks undelivered in 1 s are counted when INT 08h is given back", 18,
         1000 * ms, 1000 * ms, 0},
        {"k", "looks with INT 1Ch its own end a second after the end of input", 2 << 8, 1000 * ms,
         1000 * ms + (int64_t)tick, 0},
    };
    t.write("tick.com", fx::Tree::slurp(programs + "/tick_wait.com"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start = clock.now;
        ctrlcat = c.ctrlc;
        sentint = sentquit = false;
        std::string err;
        EXPECT_EQ(run("tick.com", err, c.arg), c.status) << err << dos::machine::endreason();
        EXPECT_FALSE(sentquit) << "still running " << limit / ms << " ms on";
        EXPECT_GE(elapsed(), c.from);
        EXPECT_LE(elapsed(), c.to);
    }
}

// A resident program's open file is closed at its end: the next run cannot reach it through
// a handle table it writes itself.
TEST_F(InProcess, NothingOfAResidentProgramReachesTheNextRun) {
    t.write("hst_tsr.com", fx::Tree::slurp(programs + "/hst_tsr.com"));
    t.write("reach.com", fx::Tree::slurp(programs + "/hst_reach.com"));
    std::string err;
    EXPECT_EQ(run("hst_tsr.com", err), 3 << 8);
    EXPECT_EQ(dos::spawnlp(dos::P_WAIT, "reach.com", "reach.com", "n", nullptr), 0);
    EXPECT_EQ(t.read("tsr.txt"), "t");
}

// A host script that writes on stderr what it finds of its parent (the program start) in
// /proc: the lines of its memory map that are the engine's.
const char parentprobe[] = "#!/bin/sh\n"
                           "grep -c libunicorn /proc/$PPID/maps >&2\n"
                           "exit 0\n";

// What /proc shows of dosrun while it runs core_spin: the lines of its memory map that are
// the engine's and its peak memory in KiB; then Ctrl-C ends the program.
struct Seen {
    int enginelines = -1;
    long peakkib = -1;
};

Seen whilespinning() {
    Disk d({"core_spin.com"});
    Seen seen;
    dp::Ran r =
        dosrun(d.dir, {"core_spin.com"}, "", {d.drives()}, [&](pid_t pid, const std::string &) {
            if (seen.enginelines >= 0)
                return;
            std::string maps = fx::Tree::slurp("/proc/" + std::to_string(pid) + "/maps");
            seen.enginelines = 0;
            for (size_t at = 0; (at = maps.find("libunicorn", at)) != std::string::npos; at++)
                seen.enginelines++;
            std::string status = fx::Tree::slurp("/proc/" + std::to_string(pid) + "/status");
            size_t hwm = status.find("VmHWM:");
            if (hwm != std::string::npos)
                seen.peakkib = std::stol(status.substr(hwm + 6));
            ::kill(pid, SIGINT);
        });
    EXPECT_EQ(r.status, 201) << r.err;
    return seen;
}

#ifdef ZOZOROZU_ENGINE_BUNDLED
// The bundled engine is the program's own: a DOS program runs with an environment that names
// no library path, nor anything else, and no engine library is mapped while it runs.
TEST(MachineStart, TheBundledEngineNeedsNoLibrary) {
    Disk d({});
    d.write("exit7.com", std::string("\xB8\x07\x4C\xCD\x21", 5)); // mov ax,4C07h; int 21h
    fx::Child r = fx::spawn({"env", "-i", dp::dosrun, "exit7.com"}, d.dir);
    EXPECT_EQ(r.status, 7) << r.err;
    EXPECT_EQ(whilespinning().enginelines, 0);
}
#else
TEST(MachineStart, TheEngineIsLoadedOnlyForDosPrograms) {
    Disk d({});
    d.write("probe", parentprobe, 0755);
    dp::Ran host = dosrun(d, {"probe"});
    EXPECT_EQ(host.status, 0);
    EXPECT_EQ(host.err, "0\n");
    EXPECT_GT(whilespinning().enginelines, 0);
}
#endif

#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED 1
#endif
#endif

TEST(MachineStart, PeakMemoryWhileADosProgramRunsStaysUnder16MiB) {
#ifdef SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory is no measure of the installer's";
#endif
    long kib = whilespinning().peakkib;
    EXPECT_GT(kib, 1024);
    EXPECT_LT(kib, 16 * 1024);
}

} // namespace
