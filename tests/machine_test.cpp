// The DOS machine's core: genuine DOS programs built from source (tests/dos/core_*), run as
// the installer runs its tools (dosrun), on temporary disks, with their standard error read
// back. A few tests run the machine in this process, to see inside it.

#include "dos.h"
#include "files/disks.h"
#include "fixture.h"
#include "machine/machine.h"
#include "settings.h"
#include "term.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const std::string programs = DOS_PROGRAMS_DIR;

struct Ran {
    int code = -1;   // dosrun's exit status (200 + type for an abnormal end)
    std::string err; // what the program and dosrun wrote to stderr
};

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
    fx::sanitizers(e);
    return e;
}

std::vector<std::string> with(std::vector<std::string> env) {
    for (const std::string &e : extras())
        env.push_back(e);
    return env;
}

// Runs dosrun with args in dir, input as its standard input; onstart, if given, gets its pid
// and the stderr read so far each time more arrives.
Ran dosrun(const std::string &dir, const std::vector<std::string> &args, const std::string &input,
           std::vector<std::string> env,
           const std::function<void(pid_t, const std::string &)> &onstart = {}) {
    std::vector<char *> argv{const_cast<char *>(DOSRUN)};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    env = with(env);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    fx::Child c = fx::forked(
        [&] {
            ::setsid(); // the environment exactly env, not the test's
            if (::chdir(dir.c_str()) != 0)
                ::_exit(126);
            ::execve(DOSRUN, argv.data(), envp.data());
            ::_exit(127);
        },
        input, onstart);
    return {c.status, c.err};
}

Ran dosrun(const Disk &d, const std::vector<std::string> &args, const std::string &input = "") {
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
        Ran r = dosrun(d, args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Machine, EnvironmentThenTheProgramsPath) {
    Disk d({"core_env.com"});
    d.mkdir("bin");
    Ran r = dosrun(d.dir, {"core_env"}, "",
                   {d.drives(), "FOO=bar baz", "PATH=" + d.at("bin") + ":/usr/bin"});
    EXPECT_EQ(r.code, 0) << r.err;
    std::string rest;
    for (const std::string &e : extras())
        rest += e + "|";
    EXPECT_EQ(r.err, "DOSDRIVES=C=" + d.dir + "|FOO=bar baz|PATH=C:\\bin|" + rest +
                         "#0001 C:\\CORE_ENV.COM");
}

TEST(Machine, AnExeIsLoadedWithItsRelocationsAndStack) {
    Disk d({"core_exe.exe"});
    Ran r = dosrun(d, {"core_exe"});
    EXPECT_EQ(r.code, 5);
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
        Ran r = dosrun(d, args);
        EXPECT_EQ(r.code, 0) << r.err;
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
        {"an EXE whose last page the file lacks", exe(0, 3, 0, 2, 0, 0, ret), 0, ""},
    };
    for (const Case &c : cases) {
        fx::Tree t;
        t.write("prog.exe", c.image);
        Ran r = dosrun(t.dir, {"prog.exe"}, "", {"DOSDRIVES=C=" + t.dir});
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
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
        Ran r = dosrun(d, {"core_ovl.com", c.file});
        EXPECT_EQ(r.code, 0) << c.file;
        EXPECT_EQ(r.err.substr(0, c.begins.size()), c.begins) << c.file << ": " << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.ends.size()), c.ends) << c.file << ": " << r.err;
    }
}

TEST(Machine, ADosImageNeedsOnlyBeReadable) {
    Disk d({"core_exit.com"});
    ::chmod(d.at("core_exit.com").c_str(), 0444);
    EXPECT_EQ(dosrun(d, {"core_exit.com", "c", "7"}).code, 7);
    if (::geteuid() != 0) {
        ::chmod(d.at("core_exit.com").c_str(), 0);
        EXPECT_EQ(dosrun(d, {"core_exit.com", "c", "7"}).err, "dosrun: Permission denied\n");
    }
}

// ---- Ending ------------------------------------------------------------------------------------

TEST(Machine, ExitCodesComeBackWhole) {
    Disk d({"core_exit.com"});
    for (int code = 0; code < 256; code++) {
        Ran r = dosrun(d, {"core_exit.com", "c", std::to_string(code)});
        ASSERT_EQ(r.code, code) << r.err;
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
        EXPECT_EQ(dosrun(d, args).code, c.code) << c.args[0];
    }
}

TEST(Machine, UnservedCallsAndFaultsEndTheProgramWithTheirLine) {
    Disk d({"core_fault.com"});
    struct Case {
        const char *arg;
        const char *why;
    } cases[] = {
        {"u", "unsupported DOS call 21h/AH=5Fh"},
        {"d", "division by zero"},
        {"i", "invalid opcode"},
        {"j", "jump outside memory"},
        {"b", "unsupported interrupt 60h"},
        {"w", "memory control blocks destroyed"},
        {"h", "halted with interrupts disabled"},
    };
    for (const Case &c : cases) {
        Ran r = dosrun(d, {"core_fault.com", c.arg});
        EXPECT_EQ(r.code, 202) << c.arg;
        EXPECT_EQ(r.err, std::string("dosrun: ended with type 2: ") + c.why + "\n") << c.arg;
    }
    EXPECT_EQ(dosrun(d, {"core_fault.com", "s"}).code, 0);  // a HLT with interrupts on goes on
    EXPECT_EQ(dosrun(d, {"core_fault.com", "e"}).code, 40); // its own division handler ran
}

TEST(Machine, TheInstallerGoesOnAfterADosToolThatFaulted) {
    fx::Install t;
    // VIZAV.COM is taken before the unpacker's vizav.exe: mov ax, 5F02h; int 21h.
    t.write("d/TAVRINK1/vizav.com", std::string("\xB8\x02\x5F\xCD\x21", 5));
    fx::Result r = fx::run(t.at("c/INST"), "d\n", {"DOSDRIVES=" + t.drives(), "DOSSPEAKER=none"});
    EXPECT_EQ(r.err, "Error : vizav: unsupported DOS call 21h/AH=5Fh\n");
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
    Ran r = dosrun(d, {"core_mem.com"});
    ASSERT_EQ(r.code, 0) << r.err;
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

TEST(Machine, ExecOfDosAndHostChildren) {
    Disk d({"core_exec.com", "core_exit.com", "core_fault.com"});
    d.write("hostkid", "#!/bin/sh\necho \"${0##*/}|$*\" >&2\nexit 7\n", 0755);
    d.write("noexec", "#!/bin/sh\nexit 0\n", 0644);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"CORE_EXIT.COM", "c", "42"}, "4B00 0000 002A ok"},
        {{"core_exit.com", "z"}, "4B00 0000 0000 ok"},
        {{"CORE_FAULT.COM", "u"}, "4B00 0000 0200 ok"},
        {{"hostkid", "a", "b"}, "hostkid|a b\n4B00 0000 0007 ok"},
        {{"noexec"}, "0005 0001 0000 ok"},
        {{"absent.com"}, "0002 0001 0000 ok"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"core_exec.com"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Ran r = dosrun(d, args);
        EXPECT_EQ(r.code, 0) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

// The engine keeps translated code until the program itself writes over it: code that a
// service puts into memory must run as it now stands.
TEST(Machine, CodeReadFromAFileOverCodeThatRanRunsAsRead) {
    Disk d({"core_reload.com"});
    d.write("code.bin", std::string("\xB0\x02\xC3", 3));
    EXPECT_EQ(dosrun(d, {"core_reload.com"}).code, 12);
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
        Ran r = dosrun(d, {c.prog}, c.input);
        EXPECT_EQ(r.code, c.code) << c.input;
        EXPECT_EQ(r.err, c.err) << c.input;
    }
}

TEST(Machine, CtrlCEndsTheProgramUnlessItTookInt23) {
    Disk d({"core_ctrlc.com"});
    struct Case {
        const char *arg;
        int code;
    } cases[] = {{"spin", 201}, {"own", 23}};
    for (const Case &c : cases) {
        bool sent = false;
        Ran r = dosrun(d.dir, {"core_ctrlc.com", c.arg}, "", {d.drives()},
                       [&](pid_t pid, const std::string &err) {
                           if (!sent && err.find("ready") != std::string::npos) {
                               ::kill(pid, SIGINT);
                               sent = true;
                           }
                       });
        EXPECT_TRUE(sent);
        EXPECT_EQ(r.code, c.code) << c.arg << ": " << r.err;
    }
}

// ---- Console -----------------------------------------------------------------------------------

TEST(Machine, ConsoleOutputLandsOnTheScreen) {
    fx::Tree t;
    t.write("hello.com", fx::Tree::slurp(programs + "/core_hello.com"));
    t.write("run", "#!/bin/sh\nexec " + std::string(DOSRUN) + " hello.com\n", 0755);
    term::Session s(t.at("run"), t.dir, with({"DOSDRIVES=C=" + t.dir, "LANG=C.UTF-8"}));
    EXPECT_TRUE(s.until([](const term::Screen &sc) { return sc.text(3) == "done"; }));
    EXPECT_EQ(s.screen.text(1), "Hello, DOS");
    EXPECT_EQ(s.screen.text(2), "two     calls");
    int ws = s.finish();
    EXPECT_EQ(WEXITSTATUS(ws), 0);
}

TEST(Machine, KeysFromTheTerminalThenCtrlCWhileWaiting) {
    fx::Tree t;
    t.write("keys.com", fx::Tree::slurp(programs + "/core_keys.com"));
    t.write("run", "#!/bin/sh\nexec " + std::string(DOSRUN) + " keys.com\n", 0755);
    term::Session s(t.at("run"), t.dir, with({"DOSDRIVES=C=" + t.dir, "LANG=C.UTF-8"}));
    EXPECT_TRUE(s.until([](const term::Screen &sc) { return sc.text(1) == "keys:"; }));
    s.type("ab");
    // Each key read at once, without echo: only the program's own output shows.
    EXPECT_TRUE(s.until([](const term::Screen &sc) { return sc.text(1) == "keys: 0061 0062"; }))
        << s.screen.text(1);
    s.signal(SIGINT);
    int ws = s.finish();
    EXPECT_EQ(WEXITSTATUS(ws), 201) << s.output;
}

TEST(Machine, AHostChildGetsTheTerminalAsTheInstallerFoundIt) {
    fx::Tree t;
    t.write("exec.com", fx::Tree::slurp(programs + "/core_exec.com"));
    t.write("mode",
            "#!/bin/sh\nif stty -a | grep -q -- -icanon; then echo raw; else echo cooked; fi\n",
            0755);
    t.write("run", "#!/bin/sh\nexec " + std::string(DOSRUN) + " exec.com mode\n", 0755);
    term::Session s(t.at("run"), t.dir,
                    with({"DOSDRIVES=C=" + t.dir, "LANG=C.UTF-8", "PATH=/bin:/usr/bin"}));
    EXPECT_EQ(WEXITSTATUS(s.finish()), 0);
    EXPECT_NE(s.output.find("cooked"), std::string::npos) << s.output;
    EXPECT_EQ(s.output.find("raw"), std::string::npos) << s.output;
}

// ---- Inside the machine ------------------------------------------------------------------------

struct InProcess : ::testing::Test {
    fx::Tree t;
    void SetUp() override {
        std::string drives = "C=" + t.dir;
        ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.dir), "");
    }
    // Runs prog with its standard error into a file; returns the exit status.
    int run(const char *prog, std::string &err) {
        int saved = ::dup(2);
        int fd = ::open(t.at("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
        int status = dos::spawnlp(dos::P_WAIT, prog, prog, nullptr);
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

// A host script that writes on stderr what it finds of its parent (the program start) in
// /proc: the lines of its memory map that are the engine's, and its peak memory in KiB.
const char parentprobe[] = "#!/bin/sh\n"
                           "grep -c libunicorn /proc/$PPID/maps >&2\n"
                           "awk '/^VmHWM/ {print $2}' /proc/$PPID/status >&2\n";

TEST(MachineStart, TheEngineIsLoadedOnlyForDosPrograms) {
    Disk d({"core_exec.com"});
    d.write("probe", parentprobe, 0755);
    Ran host = dosrun(d, {"probe"});
    EXPECT_EQ(host.code, 0);
    EXPECT_EQ(host.err.substr(0, 2), "0\n") << host.err;
    Ran dos = dosrun(d, {"core_exec.com", "probe"});
    EXPECT_EQ(dos.code, 0);
    EXPECT_NE(dos.err.substr(0, 2), "0\n") << dos.err;
}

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
    Disk d({"core_exec.com"});
    d.write("probe", parentprobe, 0755);
    Ran r = dosrun(d, {"core_exec.com", "probe"});
    ASSERT_EQ(r.code, 0) << r.err;
    long kib = std::stol(r.err.substr(r.err.find('\n') + 1));
    EXPECT_GT(kib, 1024) << r.err;
    EXPECT_LT(kib, 16 * 1024) << r.err;
}

} // namespace
