// The DOS machine's file services: INT 21h calls served on a machine built here (its memory,
// registers and PSP) over temporary disks.

#include "dos.h"
#include "files/disks.h"
#include "fixture.h"
#include "machine/bios/bios.h"
#include "machine/console.h"
#include "machine/cpu/cpu.h"
#include "machine/kernel/calls.h"
#include "machine/kernel/core.h"
#include "machine/kernel/files/handles.h"
#include "machine/kernel/processes/memory.h"
#include "machine/kernel/processes/processes.h"
#include "machine/services.h"
#include "settings.h"
#include "sys.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/msdos_fs.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

using dos::machine::Call;
using dos::machine::Machine;
using dos::machine::Memory;

namespace {

// What the console received and what its standard input holds, for the console functions
// below, which stand in for the console devices' in the machine's console table.
std::string conout, conin;

// Output is collected in conout, so a test can tell what reached the console from what went to a
// file or to the host's standard streams.
void conwrite(Machine &, const uint8_t *bytes, size_t n) {
    conout.append(reinterpret_cast<const char *>(bytes), n);
}

// Takes at most n bytes from the front of conin. An empty conin gives 0, the end of input, so a
// read does not wait.
size_t stdinread(Machine &, uint8_t *buf, size_t n) {
    n = std::min(n, conin.size());
    std::memcpy(buf, conin.data(), n);
    conin.erase(0, n);
    return n;
}

// The keys of the console calls, from the same input (-1 at its end).
int peekkey() {
    // The cast keeps bytes from 80h up positive: FFh comes back as 255 and not as the -1 that
    // means end of input.
    return conin.empty() ? -1 : (uint8_t)conin[0];
}
int waitkey() {
    // Removes the key that peekkey() reported. With no input left it returns -1 at once instead of
    // waiting, so a test cannot hang here.
    int k = peekkey();
    if (k >= 0)
        conin.erase(0, 1);
    return k;
}
int peekchar() {
    return peekkey();
}
int waitchar() {
    return waitkey();
}
void flushkeys() {}
bool lookended(Machine &) {
    return false;
}
void notecall(Machine &, uint8_t) {}
// A line up to its CR, without editing.
dos::host::Lineend editline(Machine &, char *buf, int max, int &n) {
    // Without a CR the line counts as ended input: conin is left as it is and n is not set.
    size_t cr = conin.find('\r');
    if (cr == std::string::npos)
        return dos::host::Lineend::ended;
    // A longer line is cut to max, yet the whole of it and its CR leave conin: "abcdef\r" with max
    // 4 gives "abcd" and n = 4, and the e and f are dropped.
    n = (int)std::min(cr, (size_t)max);
    std::memcpy(buf, conin.data(), (size_t)n);
    conin.erase(0, cr + 1);
    return dos::host::Lineend::enter;
}

// The console table holding the functions above while it lives.
struct TestConsole : dos::machine::ConsoleOverride {
    TestConsole() {
        calls.conwrite = conwrite;
        calls.stdinread = stdinread;
        calls.waitkey = waitkey;
        calls.peekkey = peekkey;
        calls.waitchar = waitchar;
        calls.peekchar = peekchar;
        calls.lookended = lookended;
        calls.notecall = notecall;
        calls.flushkeys = flushkeys;
        calls.editline = editline;
    }
};

} // namespace

namespace {

// The three segments lie 10000h bytes apart, so the 64 KiB that one can address stop short of the
// next: psp:FFFFh is linear 1FFFFh, and names begins at 20000h.
constexpr uint16_t psp = 0x1000;
constexpr uint16_t names = 0x2000; // DS = ES: the first name at 0, the second at 200h
constexpr uint16_t data = 0x3000;  // buffers

// What a served call gave: ax is the result when cf is false, and for most calls the DOS error
// code when it is true. Further results, such as DX or CX, are read from m.r after the call.
struct Reply {
    bool cf = false;
    uint16_t ax = 0;
};

// Serves INT 21h calls straight through int21() on a machine whose memory is the ram vector and
// whose disks are temporary directories. The helpers put names or bytes into ram, set the
// registers, make the call and hand back carry and AX; the rest stays in m.r and in the host tree
// for the test to inspect. State carries over between the calls of one test: open handles,
// positions, current directories.
struct Files : testing::Test {
    fx::Tree t;
    std::vector<uint8_t> ram = std::vector<uint8_t>(Memory::size);
    dos::machine::FileTable files;
    TestConsole console;
    dos::machine::Core core;
    // A short name for core's machine, declared after core because it refers into it.
    Machine &m = core.m;

    void SetUp() override {
        // C gets a file of ten known bytes, a read-only file and an empty Sub; D gets Tools. The
        // directory outside belongs to neither disk, so that tests can check that nothing in it is
        // reached or changed.
        t.mkdir("c/Work/Sub");
        t.write("c/Work/File.txt", "0123456789");
        t.write("c/Work/ro.txt", "keep", 0444);
        t.mkdir("d/Tools");
        t.mkdir("outside");
        t.write("outside/secret", "s");
        std::string drives = "C=" + t.at("c") + ";D=" + t.at("d");
        ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c/Work")), "");
        // The machine works directly in ram, so a test can prepare and check DOS memory through
        // plain pointers. The DTA starts at PSP:80h, DOS's default for a new program.
        m.mem.base = ram.data();
        m.psp = psp;
        m.dta = Memory::lin(psp, 0x80);
        standard(true);
        conout.clear();
        conin.clear();
    }
    void TearDown() override {
        // closehandles() follows the table pointer in the PSP, so a test that points it outside
        // memory has to put it back before this runs.
        dos::machine::closehandles(m, psp);
        EXPECT_EQ(dos::machine::sftopen(), 0) << "every file closed at the program's end";
    }

    // The program's standard handles as the installer's standard output makes them: the
    // console's on a terminal, else a file's for handle 1; whatever this test's own is.
    void standard(bool terminal) {
        sys::Override seam;
        // Descriptor 1 alone passes for a terminal in the first case and none in the second.
        // Descriptor 2 is thus a plain stream, which is why a test can capture what handle 2
        // writes.
        seam.calls.isatty =
            terminal ? [](int fd) { return fd == 1 ? 1 : 0; } : [](int) { return 0; };
        dos::machine::stdhandles(m, psp);
    }
    void name(const std::string &s, uint16_t off = 0) {
        // The size + 1 takes the terminating NUL along, since DOS paths are NUL-terminated. Offset
        // 0 serves DS:DX, and offset 200h the second name of a rename at ES:DI.
        std::memcpy(ram.data() + Memory::lin(names, off), s.c_str(), s.size() + 1);
    }
    uint8_t *buf(uint16_t off = 0) {
        return ram.data() + Memory::lin(data, off);
    }
    Reply call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        // The registers start from zero so that nothing left by the last call is mistaken for a
        // result of this one. DS:DX with DX 0 finds the first name and ES:DI the second; calls
        // that need a buffer in DS have helpers of their own. Flags 0002h has carry clear, bit 1
        // being fixed at 1 on x86.
        m.r = dos::machine::Regs{};
        m.r.ax = ax;
        m.r.bx = bx;
        m.r.cx = cx;
        m.r.dx = dx;
        m.r.ds = m.r.es = names;
        m.r.di = 0x200;
        m.r.flags = 0x0002;
        // Clearing the last error first gives the check below its meaning: a failing call must
        // have recorded its code anew. It also means that a test of 59h, which reports that
        // record, has to go round this helper.
        m.lasterr = dos::noerror;
        EXPECT_EQ(dos::machine::int21(core), Call::served) << std::hex << ax << " " << m.why;
        Reply r{m.r.carry(), m.r.ax};
        if (r.cf) {
            EXPECT_EQ(m.lasterr.n, r.ax) << "the extended error is the code reported";
        }
        return r;
    }
    // A call on the name s: open (AX 3Dxx), create (3Cxx), and so on.
    Reply on(const std::string &s, uint16_t ax, uint16_t cx = 0) {
        name(s);
        return call(ax, 0, cx, 0);
    }
    // One int covers both outcomes: the handle on success, minus the DOS error on failure. A
    // missing file gives -2, and the first success in a fresh test gives 5.
    int open(const std::string &s, uint8_t access = 2) {
        Reply r = on(s, 0x3D00 | access);
        return r.cf ? -r.ax : r.ax;
    }
    std::string read(uint16_t h, uint16_t n) {
        // An error becomes text with its code in decimal, such as "<error 5>", so one string
        // comparison covers both data and failure.
        Reply r = readinto(h, n);
        if (r.cf)
            return "<error " + std::to_string(r.ax) + ">";
        return std::string(reinterpret_cast<char *>(buf()), r.ax);
    }
    Reply readinto(uint16_t h, uint16_t n) {
        // The registers are set by hand because call() would point DS at names; here the bytes go
        // to data:0.
        m.r = dos::machine::Regs{};
        m.r.ax = 0x3F00;
        m.r.bx = h;
        m.r.cx = n;
        m.r.ds = data;
        EXPECT_EQ(dos::machine::int21(core), Call::served);
        return Reply{m.r.carry(), m.r.ax};
    }
    Reply write(uint16_t h, const std::string &s) {
        // The bytes go to data:0, over whatever an earlier read put there. An empty string gives
        // CX 0, which DOS takes as a request to set the file's size to the current position.
        std::memcpy(buf(), s.data(), s.size());
        m.r = dos::machine::Regs{};
        m.r.ax = 0x4000;
        m.r.bx = h;
        m.r.cx = (uint16_t)s.size();
        m.r.ds = data;
        EXPECT_EQ(dos::machine::int21(core), Call::served);
        return Reply{m.r.carry(), m.r.ax};
    }
    uint32_t seek(uint16_t h, uint8_t whence, int32_t offset) {
        // The signed offset travels as CX:DX and the new position returns as DX:AX. For -5 the
        // pair sent is FFFFh:FFFBh.
        Reply r = call((uint16_t)(0x4200 | whence), h, (uint16_t)((uint32_t)offset >> 16),
                       (uint16_t)offset);
        EXPECT_FALSE(r.cf);
        return (uint32_t)m.r.dx << 16 | r.ax;
    }
    void close(uint16_t h) {
        EXPECT_FALSE(call(0x3E00, h).cf);
    }
    std::string cwd(uint8_t drive = 0) {
        // Function 47h counts drives from 1 for A, with 0 for the current one. It writes the path
        // at DS:SI without drive letter or leading backslash, so a root is the empty string.
        m.r = dos::machine::Regs{};
        m.r.ax = 0x4700;
        m.r.dx = drive;
        m.r.ds = data;
        m.r.si = 0;
        EXPECT_EQ(dos::machine::int21(core), Call::served);
        if (m.r.carry())
            return "<error " + std::to_string(m.r.ax) + ">";
        return reinterpret_cast<char *>(buf());
    }
};

// ---- Create, read, write, seek, close --------------------------------------------------------

TEST_F(Files, CreatedFileIsWrittenReadAndSoughtThrough) {
    Reply c = on("NEW.DAT", 0x3C00);
    ASSERT_FALSE(c.cf);
    EXPECT_EQ(c.ax, 5) << "handles 0-4 are taken by the standard devices";
    EXPECT_TRUE(t.exists("c/Work/new.dat")) << "a new name is made in lower case";
    EXPECT_EQ(write(c.ax, "hello, world").ax, 12);

    // Reads move the position, so the steps build on one another. After the seek to 7 and three
    // bytes it stands at 10, and 10 - 5 = 5 finds ", w". From the end, 12 - 2 = 10 leaves two
    // bytes to read and the position at 12.
    struct Case {
        uint8_t whence;
        int32_t offset;
        uint32_t pos;
        const char *next3; // the three bytes read there
    } cases[] = {
        {0, 0, 0, "hel"},  {0, 7, 7, "wor"}, {1, -5, 5, ", w"},
        {2, -2, 10, "ld"}, {2, 0, 12, ""},   {1, 0, 12, ""},
    };
    for (auto &k : cases) {
        EXPECT_EQ(seek(c.ax, k.whence, k.offset), k.pos) << (int)k.whence << " " << k.offset;
        EXPECT_EQ(read(c.ax, 3), k.next3) << (int)k.whence << " " << k.offset;
    }
    EXPECT_TRUE(call(0x4203, c.ax).cf) << "no fourth way to seek";
    EXPECT_EQ(m.r.ax, 1);
    // From 12 back by 16 is -4, held as FFFFFFFCh. The seek itself succeeds; a read there finds
    // nothing and a write takes no bytes. The later seek to 2 shows that the handle still works.
    EXPECT_EQ(seek(c.ax, 1, -16), 0xFFFFFFFCu) << "before the start: DOS's 32 bits wrap";
    EXPECT_EQ(read(c.ax, 3), "");
    EXPECT_EQ(write(c.ax, "lost").ax, 0) << "nothing written past the largest file";
    EXPECT_EQ(seek(c.ax, 0, 2), 2u);
    EXPECT_EQ(read(c.ax, 3), "llo");
    close(c.ax);
    EXPECT_EQ(t.read("c/Work/new.dat"), "hello, world");
}

TEST_F(Files, WriteOfNothingCutsOrExtendsAtThePosition) {
    int h = open("FILE.TXT");
    ASSERT_GE(h, 5);
    // A write with CX 0 sets the size to the position: at 4 the ten bytes become four, and at 6,
    // past the new end, the file grows by two zero bytes.
    seek((uint16_t)h, 0, 4);
    EXPECT_EQ(write((uint16_t)h, "").ax, 0);
    EXPECT_EQ(t.read("c/Work/File.txt"), "0123");
    seek((uint16_t)h, 0, 6);
    write((uint16_t)h, "");
    EXPECT_EQ(t.read("c/Work/File.txt"), std::string("0123\0\0", 6));
    close((uint16_t)h);
}

TEST_F(Files, CreateCutsAnExistingFileAndKeepsItsSpelling) {
    // DOS names match without regard to case, so the create has to find File.txt and cut it rather
    // than make file.txt beside it.
    Reply c = on("file.TXT", 0x3C00);
    ASSERT_FALSE(c.cf);
    close(c.ax);
    EXPECT_EQ(t.read("c/Work/File.txt"), "");
    EXPECT_FALSE(t.exists("c/Work/file.txt"));
}

TEST_F(Files, CreateNewAndTemporary) {
    // Error 50h is DOS's "file exists": 5Bh refuses a name that is there, where 3Ch would cut the
    // file.
    EXPECT_EQ(on("FILE.TXT", 0x5B00).ax, 0x50);
    EXPECT_TRUE(m.r.carry());
    EXPECT_EQ(on("SUB", 0x5B00).ax, 5)
        << "DOS refuses a directory before it asks whether it exists";
    Reply n = on("FRESH.TXT", 0x5B00);
    ASSERT_FALSE(n.cf);
    close(n.ax);
    EXPECT_TRUE(t.exists("c/Work/fresh.txt"));

    // 5Ah appends the name it invents to the directory text in the caller's buffer, with a
    // backslash where the text has none. That is why names:0 is read back after the call.
    for (const char *dir : {"SUB\\", "SUB", "C:\\WORK\\SUB\\"}) {
        Reply tmp = on(dir, 0x5A00);
        ASSERT_FALSE(tmp.cf) << dir;
        close(tmp.ax);
        std::string full = reinterpret_cast<char *>(ram.data() + Memory::lin(names, 0));
        // For "SUB" the expected prefix gets a backslash added; a text that ends in one is the
        // prefix itself. What follows the prefix must be the new eight-character name.
        std::string prefix = std::string(dir) + (full[std::strlen(dir) - 1] == '\\' ? "" : "\\");
        ASSERT_EQ(full.substr(0, prefix.size()), prefix) << full;
        std::string made = full.substr(prefix.size());
        EXPECT_EQ(made.size(), 8u) << full;
        std::string host = made;
        for (char &ch : host)
            ch = (char)std::tolower((unsigned char)ch);
        EXPECT_TRUE(t.exists("c/Work/Sub/" + host)) << full;
        // The temporary file's own handle was closed above, so the reopened file gets 5 again, the
        // lowest free one.
        EXPECT_EQ(open(full, 0), 5) << "the name handed back opens";
        close(5);
    }
    EXPECT_EQ(t.list("c/Work/Sub").size(), 3u) << "three distinct names";
    EXPECT_EQ(on("NODIR\\", 0x5A00).ax, 3);
}

TEST_F(Files, CreateWithReadOnlyAttributeStaysWritableThroughItsHandle) {
    // Attribute 01h binds later opens and creates but not the handle that this create returns:
    // that one still writes, while opening the file for writing afterwards gives 5.
    Reply c = on("LOCKED.TXT", 0x3C00, 0x01);
    ASSERT_FALSE(c.cf);
    EXPECT_EQ(write(c.ax, "abc").ax, 3);
    close(c.ax);
    EXPECT_EQ(t.read("c/Work/locked.txt"), "abc");
    EXPECT_EQ(open("LOCKED.TXT", 1), -5);
    EXPECT_EQ(on("LOCKED.TXT", 0x3C00).ax, 5) << "nor can it be cut";
    EXPECT_EQ(on("SOME", 0x3C00, 0x10).ax, 5) << "a directory is no file to create";
    EXPECT_EQ(on("SOME", 0x3C00, 0x08).ax, 5) << "nor is a volume label";
}

// ---- Host faults, put in through the platform's table of host calls ------------------------

// What the faulty calls below do.
struct Faults {
    static inline size_t room = 0;        // bytes a write may still put before the disk is full
    static inline int readerr = 0;        // reads fail with this error
    static inline bool oldrename = false; // renameat2 unknown to the file system

    static ssize_t write(int fd, const void *p, size_t n) {
        // A disk that fills up first gives a short count and fails with ENOSPC once nothing fits.
        // With room 3, "abcdef" puts "abc" and leaves room 0, so the next call fails.
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        n = std::min(n, room);
        room -= n;
        return sys::libc().write(fd, p, n);
    }
    static ssize_t read(int fd, void *p, size_t n) {
        if (readerr) {
            errno = readerr;
            return -1;
        }
        return sys::libc().read(fd, p, n);
    }
    static int renameat2(int a, const char *from, int b, const char *to, unsigned flags) {
        // EINVAL is what renameat2 returns for a flag that the file system does not support, so
        // the caller has to do without it.
        if (oldrename) {
            errno = EINVAL;
            return -1;
        }
        return sys::libc().renameat2(a, from, b, to, flags);
    }
};

TEST_F(Files, HostFaultsGiveWhatDosGives) {
    sys::Override seam;
    seam.calls.write = Faults::write;
    seam.calls.read = Faults::read;
    seam.calls.renameat2 = Faults::renameat2;
    int h = open("FILE.TXT", 2);
    // From the end of the file, the three bytes that still fit are added to the ten already there,
    // which the contents checked below confirm.
    seek((uint16_t)h, 2, 0);
    Faults::room = 3;
    Reply w = write((uint16_t)h, "abcdef");
    EXPECT_FALSE(w.cf) << "a full disk is a short write, not an error";
    EXPECT_EQ(w.ax, 3);
    // room is 0 now, so the host write fails with ENOSPC; DOS reports that as zero bytes written,
    // with carry clear.
    w = write((uint16_t)h, "gh");
    EXPECT_FALSE(w.cf);
    EXPECT_EQ(w.ax, 0);
    seek((uint16_t)h, 0, 0);
    Faults::readerr = EIO;
    EXPECT_EQ(read((uint16_t)h, 4), "<error 5>");
    // The switch is a static member and outlives this test, so it is turned off again after use,
    // as oldrename is below.
    Faults::readerr = 0;
    close((uint16_t)h);
    EXPECT_EQ(t.read("c/Work/File.txt"), "0123456789abc");

    Faults::oldrename = true; // then the target is looked for first
    t.write("c/Work/taken.txt", "t");
    name("FILE.TXT");
    name("NEW.TXT", 0x200);
    EXPECT_FALSE(call(0x5600).cf);
    ::symlink("nowhere", t.at("c/Work/dangling").c_str());
    // A check that followed links would find nothing at DANGLING and let the rename replace the
    // link. It has to be refused with 5, and new.txt keeps its contents.
    name("NEW.TXT");
    name("DANGLING", 0x200);
    EXPECT_EQ(call(0x5600).ax, 5) << "not even a link to nowhere is replaced";
    Faults::oldrename = false;
    EXPECT_EQ(t.read("c/Work/new.txt"), "0123456789abc");
}

// ---- Open: access and the errors of names ----------------------------------------------------

TEST_F(Files, OpenGivesDosErrors) {
    // The first two host names do not fit 8.3, so a DOS name does not reach them. Abcdefgh.txt and
    // subdirec serve the other half of the rule: an overlong DOS name is cut before it is looked
    // for, so ABCDEFGHIJK.TXTX opens Abcdefgh.txt.
    t.write("c/Work/long name.txt", "x");
    t.write("c/Work/averylongname.txt", "x");
    t.write("c/Work/Mixed.Txt", "mixed");
    t.write("c/Work/Abcdefgh.txt", "cut");
    t.write("c/Work/subdirec/named.txt", "cut");
    ASSERT_EQ(::mkfifo(t.at("c/Work/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(t.at("outside/secret").c_str(), t.at("c/Work/link.txt").c_str()), 0);
    // Backslashes at 8, 17, 26 and so on split the 300 characters into components of at most eight
    // letters, each a valid name by itself; the path as a whole is refused with 3.
    std::string deep(300, 'a');
    for (size_t i = 8; i < deep.size(); i += 9)
        deep[i] = '\\';
    std::string dots; // 112 characters that stay where they are
    for (int i = 0; i < 56; i++)
        dots += ".\\";
    // Both paths lead to the same file: 7 + 112 + 8 = 127 characters against 8 + 112 + 8 = 128.
    // One character decides between a handle and error 3.
    std::string longest = "SUB\\..\\" + dots + "FILE.TXT", over = "..\\WORK\\" + dots + "FILE.TXT";
    ASSERT_EQ(longest.size(), 127u);
    ASSERT_EQ(over.size(), 128u);
    struct Case {
        std::string path;
        uint8_t access;
        int result; // a handle number, or minus the error code
    } cases[] = {
        {"FILE.TXT", 0, 5},
        {"file.txt", 2, 5},
        {"MIXED.TXT", 0, 5},
        {"C:\\WORK\\FILE.TXT", 0, 5},
        {"C:/work/sub/../file.txt", 0, 5},
        {".\\FILE.TXT", 0, 5},
        {"RO.TXT", 0, 5},
        {"RO.TXT", 1, -5},
        {"RO.TXT", 2, -5},
        {"FILE.TXT", 3, -0x0C},
        {"SUB", 0, -5},
        {"NOFILE.TXT", 0, -2},
        {"NODIR\\FILE.TXT", 0, -3},
        {"FILE.TXT\\X", 0, -3},
        {"..\\..\\FILE.TXT", 0, -3},
        {"\\..\\WORK\\FILE.TXT", 0, -3},
        {"Q:\\FILE.TXT", 0, -3},
        {"1:\\FILE.TXT", 0, -3},
        {"LONG NAME.TXT", 0, -2},
        {"AVERYLONGNAME.TXT", 0, -2},
        {"A+B.TXT", 0, -2},
        {"FILE.TEXT", 0, -2},
        {"FILE..TXT", 0, -2},
        {"*.TXT", 0, -2},
        {"BAD|DIR\\FILE.TXT", 0, -3},
        {"SUB\\\\FILE.TXT", 0, -3},
        {"SUB\\", 0, -2},
        {"", 0, -2},
        {"ABCDEFGHIJK.TXTX", 0, 5},
        {"SUBDIRECTORY\\NAMED.TXT", 0, 5},
        {"LINK.TXT", 0, -2},
        {"PIPE", 0, -5}, // never waited on
        {deep, 0, -3},
        {longest, 0, 5}, // 127 characters, DOS's most
        {over, 0, -3},   // 128
    };
    // Closing after a success keeps 5 the lowest free handle, the number that the table expects
    // for every path that opens.
    for (auto &c : cases) {
        int h = open(c.path, c.access);
        EXPECT_EQ(h, c.result) << c.path;
        if (h >= 0)
            close((uint16_t)h);
    }
    EXPECT_EQ(read((uint16_t)open("MIXED.TXT"), 5), "mixed");
    close(5);
}

TEST_F(Files, AccessModesHoldForTheHandle) {
    // Access belongs to the handle and not to the file: the reader's write and the writer's read
    // both give 5. The writer's two bytes then show through the reader, whose own position is
    // still 0, as "AB23".
    int r = open("FILE.TXT", 0), w = open("FILE.TXT", 1);
    ASSERT_EQ(r, 5);
    ASSERT_EQ(w, 6);
    EXPECT_EQ(write((uint16_t)r, "x").ax, 5);
    EXPECT_TRUE(m.r.carry());
    EXPECT_EQ(read((uint16_t)w, 1), "<error 5>");
    EXPECT_EQ(write((uint16_t)w, "AB").ax, 2);
    EXPECT_EQ(read((uint16_t)r, 4), "AB23") << "two opens, two positions, one file";
    close(5);
    close(6);
}

TEST_F(Files, NewNamesNeverReachOutOfTheDisk) {
    // Creating through a link could make or cut a file outside the disk. A link as the last
    // component gives 5, and a link to an outside directory on the way gives 3; outside is
    // compared afterwards to prove that nothing was added or cut.
    ASSERT_EQ(::symlink(t.at("outside/secret").c_str(), t.at("c/Work/link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(t.at("outside/new").c_str(), t.at("c/Work/dangle.txt").c_str()), 0);
    ASSERT_EQ(::symlink(t.at("outside").c_str(), t.at("c/Work/out").c_str()), 0);
    for (const char *path : {"LINK.TXT", "DANGLE.TXT"}) {
        EXPECT_EQ(on(path, 0x3C00).ax, 5) << path;
        EXPECT_EQ(on(path, 0x5B00).ax, 5) << path;
        EXPECT_EQ(on(path, 0x3900).ax, 5) << path;
    }
    EXPECT_EQ(on("OUT\\NEW", 0x3C00).ax, 3);
    EXPECT_EQ(t.read("outside/secret"), "s");
    EXPECT_EQ(t.list("outside"), std::vector<std::string>{"secret"});
}

// ---- Handles --------------------------------------------------------------------------------

TEST_F(Files, InvalidHandlesGiveSix) {
    int h = open("FILE.TXT");
    close((uint16_t)h);
    // Four kinds of bad handle: just closed, free in the table, one past its 20 places, and far
    // beyond. The seven functions must agree on 6 for all of them.
    for (uint16_t bad : {(uint16_t)h, (uint16_t)19, (uint16_t)20, (uint16_t)0xFFFF}) {
        for (uint16_t ax : {0x3E00, 0x3F00, 0x4000, 0x4200, 0x4400, 0x4500, 0x5700}) {
            Reply r = call(ax, bad, 0, 0);
            EXPECT_TRUE(r.cf) << std::hex << ax << " " << bad;
            EXPECT_EQ(r.ax, 6) << std::hex << ax << " " << bad;
        }
    }
    // 46h takes the handle to copy in BX and the one to replace in CX, and either can be at fault:
    // 99 is no open handle, and the table's last place is 19.
    EXPECT_EQ(call(0x4600, 99, 7).ax, 6);
    EXPECT_EQ(call(0x4600, 1, 20).ax, 6) << "past the table";
}

TEST_F(Files, DuplicatesShareTheFileUntilTheLastCloses) {
    int h = open("FILE.TXT");
    Reply d = call(0x4500, (uint16_t)h);
    ASSERT_FALSE(d.cf);
    EXPECT_EQ(d.ax, 6);
    // Both handles refer to one system entry and so share its position: three bytes read through h
    // put the duplicate at 3.
    EXPECT_EQ(read((uint16_t)h, 3), "012");
    EXPECT_EQ(read(d.ax, 3), "345") << "one position";
    close((uint16_t)h);
    EXPECT_EQ(read(d.ax, 2), "67") << "the duplicate outlives the handle";
    // 46h gives up what handle 1 had, the console, and points it at the file. Reading "89"
    // confirms the shared position, which stood at 8.
    EXPECT_FALSE(call(0x4600, d.ax, 1).cf) << "handle 1 now the file";
    EXPECT_EQ(read(1, 2), "89");
    EXPECT_EQ(write(4, "gone").ax, 4) << "handle 4 (PRN) swallows writes";
    // This has to succeed as it stands; closing the target first, as for two different handles,
    // would lose the very entry that is to be copied.
    EXPECT_FALSE(call(0x4600, 4, 4).cf) << "onto itself";
    close(d.ax);
    EXPECT_EQ(write(1, "end").ax, 3);
    EXPECT_EQ(t.read("c/Work/File.txt"), "0123456789end");
    EXPECT_EQ(conout, "");
    close(1);
    // The count is of system entries and not of handles: 3 and 4 share the null device, while 0
    // and 2 hold the console and the error device.
    EXPECT_EQ(dos::machine::sftopen(), 3) << "console, error, null devices";
}

TEST_F(Files, TooManyOpenFilesIsFour) {
    std::vector<int> hs;
    // The PSP's own table has 20 places and the standard devices take five, so 15 opens fill
    // handles 5 to 19.
    for (int i = 0; i < 15; i++)
        hs.push_back(open("FILE.TXT", 0));
    EXPECT_EQ(hs.front(), 5);
    EXPECT_EQ(hs.back(), 19);
    EXPECT_EQ(open("FILE.TXT", 0), -4);
    EXPECT_EQ(call(0x4500, 5).ax, 4);
    // The lack of a handle has to be noticed before the host file is made, or a failed create
    // would leave an empty file on the disk.
    EXPECT_EQ(on("ANOTHER.TXT", 0x3C00).ax, 4);
    EXPECT_FALSE(t.exists("c/Work/another.txt")) << "no file made for a handle it cannot have";
    close(12);
    EXPECT_EQ(open("FILE.TXT", 0), 12) << "the first free handle";
}

// The host descriptors this process holds.
size_t descriptors() {
    // The count includes ".", ".." and the descriptor that opendir() itself uses. These are there
    // at each call, so what matters is the difference between two counts.
    size_t n = 0;
    if (DIR *d = ::opendir("/proc/self/fd")) {
        while (::readdir(d))
            n++;
        ::closedir(d);
    }
    return n;
}

// Gives the PSP a table of 120 handles at data:100h, the first 20 as they were.
void bigtable(Machine &m, uint8_t *at) {
    // PSP:32h holds the table's size and PSP:34h its far pointer, offset first; PSP:18h is the
    // built-in table of 20. FFh marks a free place. The pointer written here is data:100h, so at
    // has to be that same address.
    uint32_t p = Memory::lin(psp, 0);
    std::memset(at, 0xFF, 120);
    std::memcpy(at, m.mem.base + p + 0x18, 20);
    m.mem.wr16(p + 0x32, 120);
    m.mem.wr16(p + 0x34, 0x100);
    m.mem.wr16(p + 0x36, data);
}

TEST_F(Files, AFullSystemTableLeavesNoHostFileOpen) {
    // With 120 places the program's table could take 115 more files, so the system table of 100
    // runs out first: 100 - 3 = 97 opens.
    bigtable(m, buf(0x100));
    int opened = 0;
    while (open("FILE.TXT", 0) > 0)
        opened++;
    EXPECT_EQ(opened, 97) << "100 entries, three of them the standard devices";
    // Ten failing calls follow. If one of them left its host file open, the second count would be
    // higher than this one.
    size_t before = descriptors();
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(open("FILE.TXT", 0), -4);
        EXPECT_EQ(on("NEW.TXT", 0x3C00).ax, 4);
    }
    EXPECT_EQ(descriptors(), before) << "each file the table had no room for closed again";
}

// A program may forget a handle by writing over its table: its end closes the file anyway,
// and the end of the run closes whatever is still open.
TEST_F(Files, EveryFileOpenedIsClosedAtTheEnd) {
    size_t before = descriptors();
    int h = open("FILE.TXT", 0);
    ASSERT_GT(h, 0);
    // FFh over the place makes the table say that the handle is free while its system entry is
    // still open. closehandles() has to close the file although the table no longer names it.
    m.mem.wr8(Memory::lin(psp, 0x18 + (uint16_t)h), 0xFF);
    dos::machine::closehandles(m, psp);
    EXPECT_EQ(dos::machine::sftopen(), 0);
    EXPECT_EQ(descriptors(), before);
    {
        // The inner FileTable lives as long as one run. A single descriptor more than before shows
        // that the standard handles take none of their own, and the closing brace destroys the
        // table with FILE.TXT still open in it.
        dos::machine::FileTable run;
        dos::machine::stdhandles(m, psp);
        ASSERT_GT(open("FILE.TXT", 0), 0);
        EXPECT_EQ(descriptors(), before + 1);
    }
    EXPECT_EQ(descriptors(), before) << "the run's end closes its files";
    dos::machine::stdhandles(m, psp);
}

TEST_F(Files, AMovedAndLargerTableIsFollowed) {
    uint32_t p = Memory::lin(psp, 0);
    uint8_t *table = buf(0x100);
    // 30 places with five in use: 25 opens end at handle 29 and the next finds no place. Size and
    // pointer must therefore be read from the PSP and not assumed to be those of the built-in
    // table.
    std::memset(table, 0xFF, 30);
    std::memcpy(table, ram.data() + p + 0x18, 20);
    m.mem.wr16(p + 0x32, 30);
    m.mem.wr16(p + 0x34, 0x100);
    m.mem.wr16(p + 0x36, data);
    int last = 0;
    for (int i = 0; i < 25; i++)
        last = open("FILE.TXT", 0);
    EXPECT_EQ(last, 29);
    EXPECT_EQ(open("FILE.TXT", 0), -4);
    EXPECT_EQ(read(29, 2), "01");

    // FFFFh:FFFFh is linear 10FFEFh, 17 bytes before the end of memory. Handle 5's own byte would
    // still lie inside, so the fault shows that the full table of 30 is checked.
    m.mem.wr16(p + 0x36, 0xFFFF); // the table now runs off the end of memory
    m.mem.wr16(p + 0x34, 0xFFFF);
    // The outcome is Call::fault with a reason in m.why, not carry with an error code. call()
    // expects a served call, so the registers are set by hand.
    m.r = dos::machine::Regs{};
    m.r.ax = 0x3E00;
    m.r.bx = 5;
    EXPECT_EQ(dos::machine::int21(core), Call::fault);
    EXPECT_EQ(m.why, "handle table outside memory");
    m.mem.wr16(p + 0x34, 0x100); // back, so that the end closes them all
    m.mem.wr16(p + 0x36, data);
}

TEST_F(Files, HandleCountMovesTheTableAndItsHandles) {
    // 67h takes a larger table from DOS memory, so the chain of memory blocks has to exist first.
    dos::machine::mcbinit(m.mem);
    uint32_t p = Memory::lin(psp, 0);
    int h = open("FILE.TXT", 0);
    ASSERT_FALSE(call(0x6700, 40).cf);
    EXPECT_EQ(m.mem.rd16(p + 0x32), 40);
    EXPECT_EQ(m.mem.rd16(p + 0x34), 0);
    uint16_t seg = m.mem.rd16(p + 0x36);
    EXPECT_NE(seg, psp) << "a block of its own";
    // h is handle 5, so 34 more opens take 6 to 39, the last place in a table of 40.
    int last = 0;
    for (int i = 0; i < 34; i++)
        last = open("FILE.TXT", 0);
    EXPECT_EQ(last, 39);
    EXPECT_EQ(open("FILE.TXT", 0), -4);
    EXPECT_EQ(read((uint16_t)h, 2), "01") << "the handles moved with the table";
    // Shrinking to 20 would drop open handles, so it is refused. Once 10 to 39 are closed, a
    // request for 10 is met with the 20 places of the PSP's own table, since the size does not go
    // below that.
    EXPECT_EQ(call(0x6700, 20).ax, 4) << "handles 20-39 are open";
    for (uint16_t k = 10; k < 40; k++)
        close(k);
    ASSERT_FALSE(call(0x6700, 10).cf);
    EXPECT_EQ(m.mem.rd16(p + 0x32), 20) << "back in the PSP";
    EXPECT_EQ(m.mem.rd16(p + 0x34), 0x18);
    EXPECT_EQ(m.mem.rd16(p + 0x36), psp);
    EXPECT_EQ(read((uint16_t)h, 2), "23");
    uint16_t again = 0, largest = 0;
    // One paragraph lands on the old table's segment, which proves that it is free. The request
    // for FFFFh is meant to fail and report the largest block, which is then taken so that 67h
    // finds no memory.
    ASSERT_EQ(dos::machine::mcballoc(m.mem, 1, psp, again, largest), dos::noerror);
    EXPECT_EQ(again, seg) << "the block was given back";
    ASSERT_EQ(dos::machine::mcballoc(m.mem, 0xFFFF, psp, again, largest), dos::nomemory);
    ASSERT_EQ(dos::machine::mcballoc(m.mem, largest, psp, again, largest), dos::noerror);
    EXPECT_EQ(call(0x6700, 100).ax, 8) << "no memory left for a table";
    EXPECT_EQ(m.mem.rd16(p + 0x32), 20);
}

TEST_F(Files, ChildInheritsHandlesButNotThoseKeptBack) {
    constexpr uint16_t child = 0x1800;
    int shared = open("FILE.TXT", 0);
    // Two separate opens of one file have a position each, which the last two reads tell apart:
    // the shared handle goes on at 3 while this one is still at 0.
    Reply kept = on("FILE.TXT", 0x3D80); // bit 7: not for children
    ASSERT_FALSE(kept.cf);
    dos::machine::inherithandles(m, psp, child);
    // m.psp selects the program whose handle table the calls use, so switching it plays the child
    // without running one. Closing the child's handles must drop just one holder of the shared
    // entry, and the parent reads on.
    m.psp = child;
    EXPECT_EQ(read((uint16_t)shared, 3), "012");
    EXPECT_EQ(call(0x3F00, kept.ax, 1).ax, 6);
    dos::machine::closehandles(m, child);
    m.psp = psp;
    EXPECT_EQ(read((uint16_t)shared, 3), "345") << "the parent's handle stays open, shared";
    EXPECT_EQ(read(kept.ax, 1), "0");
}

// ---- Devices ---------------------------------------------------------------------------------

TEST_F(Files, StandardHandlesAndDeviceNames) {
    EXPECT_EQ(write(1, "out").ax, 3);
    EXPECT_EQ(write(0, "+in").ax, 3);
    EXPECT_EQ(conout, "out+in");
    testing::internal::CaptureStderr();
    write(2, "to stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr");
    conin = "typed";
    EXPECT_EQ(read(0, 3), "typ");

    // A device name counts in any directory and with any extension, so \WORK\NUL.TXT is the null
    // device.
    int con = open("CON", 2), nul = open("\\WORK\\NUL.TXT", 2);
    ASSERT_EQ(con, 5);
    ASSERT_EQ(nul, 6);
    write((uint16_t)con, "!");
    EXPECT_EQ(conout, "out+in!");
    EXPECT_EQ(read((uint16_t)nul, 10), "");
    EXPECT_EQ(write((uint16_t)nul, "lost").ax, 4);
    // Even a create of a device name opens the device, so nothing appears on the host disk.
    Reply prn = on("prn", 0x3C00);
    ASSERT_FALSE(prn.cf);
    EXPECT_FALSE(t.exists("c/Work/prn"));

    int file = open("FILE.TXT", 2);
    // Bit 7 tells a device from a file. For a file the low bits are the drive, 2 for C, and bit 6
    // says that it has not been written, so a fresh one gives 40h + 2 = 42h.
    struct Case {
        uint16_t handle;
        uint16_t info;
    } cases[] = {
        {0, 0x80D3},
        {1, 0x80D3},
        {2, 0x80D3},
        {3, 0x8084},
        {(uint16_t)con, 0x80D3},
        {(uint16_t)nul, 0x8084},
        {(uint16_t)file, 0x42},
    };
    for (auto &c : cases) {
        Reply r = call(0x4400, c.handle);
        EXPECT_FALSE(r.cf);
        EXPECT_EQ(m.r.dx, c.info) << c.handle;
    }
    // One write clears bit 6, and 42h becomes 02h.
    write((uint16_t)file, "x");
    call(0x4400, (uint16_t)file);
    EXPECT_EQ(m.r.dx, 0x02) << "drive C, written";
    EXPECT_FALSE(call(0x4401, 1, 0, 0x00D3).cf) << "the console's bits may be set";
    // DOS 5 takes the low bits of a file's information: bit 6, not written, is set again.
    EXPECT_FALSE(call(0x4401, (uint16_t)file, 0, 0x0040).cf);
    call(0x4400, (uint16_t)file);
    EXPECT_EQ(m.r.dx, 0x42) << "drive C, not written";
    EXPECT_FALSE(call(0x4401, (uint16_t)file, 0, 0x0000).cf);
    call(0x4400, (uint16_t)file);
    EXPECT_EQ(m.r.dx, 0x02) << "written";
    EXPECT_EQ(call(0x4401, (uint16_t)file, 0, 0x0100).ax, 0x0D) << "DH must be 0 for a file too";
    // F3h is D3h with bit 5, raw mode, added. It is set through handle 1 and read back through
    // handle 0.
    EXPECT_FALSE(call(0x4401, 1, 0, 0x00F3).cf) << "raw";
    call(0x4400, 0);
    EXPECT_EQ(m.r.dx, 0x80F3) << "the raw bit kept, for the handles that share the console";
    EXPECT_FALSE(call(0x4401, 1, 0, 0x00D3).cf) << "cooked again";
    call(0x4400, 1);
    EXPECT_EQ(m.r.dx, 0x80D3);
    EXPECT_EQ(call(0x4401, 1, 0, 0x01D3).ax, 0x0D) << "DH must be 0";
    // BL counts from 1 for A, with 0 for the current drive, so 3 and 4 are C and D. 2 is B, for
    // which there is no disk, and 27 lies past Z. AX 1 means a fixed disk and 0Fh an invalid
    // drive.
    struct Drive {
        uint16_t bl;
        bool cf;
        uint16_t ax;
    } drives[] = {{0, false, 1}, {3, false, 1}, {4, false, 1}, {2, true, 0x0F}, {27, true, 0x0F}};
    for (auto &d : drives) {
        Reply r = call(0x4408, d.bl);
        EXPECT_EQ(r.cf, d.cf) << d.bl;
        EXPECT_EQ(r.ax, d.ax) << d.bl << ": fixed, or no such drive";
    }
    // 4406h asks whether input is ready: AL is 0 at the end of a file and FFh while bytes are
    // left.
    seek((uint16_t)file, 2, 0);
    EXPECT_EQ(call(0x4406, (uint16_t)file).ax & 0xFF, 0) << "at its end";
    seek((uint16_t)file, 0, 0);
    EXPECT_EQ(call(0x4406, (uint16_t)file).ax & 0xFF, 0xFF);
    for (uint16_t ax : {0x4410, 0x4452, 0x44FF}) {
        Reply r = call(ax);
        EXPECT_TRUE(r.cf && r.ax == 1) << std::hex << ax << ": an unknown subfunction, as DOS";
    }
}

// ---- Delete, rename, attributes --------------------------------------------------------------

TEST_F(Files, DeleteAndRename) {
    t.write("c/Work/Sub/Inner.txt", "in");
    t.write("c/Work/taken.txt", "t");
    t.mkdir("c/Work/Dir2");
    t.link("c/Work/tosub", t.at("c/Work/Sub")); // a directory to a DOS program
    // The rows run in order on one tree and build on earlier ones: FILE.TXT becomes RENAMED.TXT,
    // moves into SUB, cannot go to D (11h, not the same device) and is deleted near the end, after
    // which a second delete gives 2.
    struct Case {
        uint16_t ah;
        const char *from, *to;
        uint16_t error; // 0: done
    } cases[] = {
        {0x56, "FILE.TXT", "RENAMED.TXT", 0},
        {0x56, "RENAMED.TXT", "SUB\\MOVED.TXT", 0},
        {0x56, "SUB\\MOVED.TXT", "D:\\TOOLS\\X.TXT", 0x11},
        {0x56, "SUB\\INNER.TXT", "TAKEN.TXT", 5},
        {0x56, "SUB\\INNER.TXT", "taken.TXT", 5},
        {0x56, "NOFILE.TXT", "X.TXT", 2},
        {0x56, "NODIR\\A.TXT", "X.TXT", 3},
        {0x56, "TAKEN.TXT", "NODIR\\X.TXT", 3},
        {0x56, "TAKEN.TXT", "*.TXT", 3},
        {0x56, "RO.TXT", "RO2.TXT", 0},
        {0x56, "DIR2", "DIR3", 0},
        {0x56, "DIR3", "SUB\\DIR3", 5},
        {0x56, "\\WORK", "\\OTHER", 5},
        {0x56, ".", "\\WORK\\HERE", 5},
        {0x41, "RO2.TXT", "", 5},
        {0x41, "SUB", "", 2},   // DOS's delete looks for files only: a directory is not found
        {0x41, "TOSUB", "", 2}, // nor a link to one, which is a directory to a DOS program
        {0x41, "NOFILE.TXT", "", 2},
        {0x41, "NODIR\\A.TXT", "", 3},
        {0x41, "*.TXT", "", 2},
        {0x41, "NUL", "", 2},
        {0x41, "SUB\\MOVED.TXT", "", 0},
        {0x41, "SUB\\MOVED.TXT", "", 2},
    };
    for (auto &c : cases) {
        // 56h reads both names, at DS:DX and ES:DI. 41h reads the first alone, so its rows leave
        // the second empty.
        name(c.from);
        name(c.to, 0x200);
        Reply r = call((uint16_t)(c.ah << 8));
        EXPECT_EQ(r.cf, c.error != 0) << c.from << " " << c.to;
        if (r.cf) {
            EXPECT_EQ(r.ax, c.error) << c.from << " " << c.to;
        }
    }
    // New names come out in lower case, while Sub and Inner.txt keep the spelling they had. The
    // refused calls must have left taken.txt, dir3 and ro2.txt in place.
    EXPECT_EQ(t.list("c/Work"),
              (std::vector<std::string>{"Sub", "dir3", "ro2.txt", "taken.txt", "tosub"}));
    EXPECT_EQ(t.list("c/Work/Sub"), std::vector<std::string>{"Inner.txt"});
    EXPECT_EQ(t.read("c/Work/ro2.txt"), "keep");
}

TEST_F(Files, AttributesFollowTheReadOnlyRule) {
    // 20h is archive, which a plain file reports by default, 10h is directory, and 01h is
    // read-only, which ro.txt has from its host mode 0444.
    struct Case {
        const char *path;
        int attr; // or minus the error
    } cases[] = {
        {"FILE.TXT", 0x20},
        {"RO.TXT", 0x21},
        {"SUB", 0x10},
        {"C:\\WORK", 0x10},
        {"NOFILE", -2},
        {"NODIR\\X", -3},
        {"CON", -2},
        // A path that ends at a directory is one, as DOS answers a runtime's directory check.
        {"C:\\", 0x10},
        {"\\", 0x10},
        {"C:", 0x10},
        {"SUB\\", 0x10},
        {"D:\\TOOLS\\", 0x10},
    };
    for (auto &c : cases) {
        Reply r = on(c.path, 0x4300);
        if (c.attr < 0) {
            EXPECT_TRUE(r.cf) << c.path;
            EXPECT_EQ(r.ax, -c.attr) << c.path;
        } else {
            EXPECT_FALSE(r.cf) << c.path;
            EXPECT_EQ(m.r.cx, c.attr) << c.path;
        }
    }
    // Setting 21h takes the write bits from the host file, as the mode check at the end confirms.
    // From then on opening for writing and deleting both give 5.
    EXPECT_FALSE(on("FILE.TXT", 0x4301, 0x21).cf);
    EXPECT_EQ(on("FILE.TXT", 0x4300).cf, false);
    EXPECT_EQ(m.r.cx, 0x21);
    EXPECT_EQ(open("FILE.TXT", 1), -5);
    EXPECT_EQ(on("FILE.TXT", 0x4100).ax, 5);
    EXPECT_FALSE(on("RO.TXT", 0x4301, 0x26).cf) << "hidden and system on a read-only file";
    EXPECT_EQ(on("RO.TXT", 0x4300).cf, false);
    EXPECT_EQ(m.r.cx, 0x26) << "kept; read-only cleared";
    int h = open("RO.TXT", 1);
    EXPECT_EQ(h, 5);
    close(5);
    // Bits 10h, directory, and 08h, volume label, say what an entry is, so they cannot be given to
    // a file.
    EXPECT_EQ(on("RO.TXT", 0x4301, 0x10).ax, 5) << "a file is no directory";
    EXPECT_EQ(on("RO.TXT", 0x4301, 0x08).ax, 5);
    EXPECT_EQ(on("C:\\", 0x4301, 0x10).ax, 5) << "a root has no entry";
    EXPECT_EQ(on("RO.TXT", 0x4302).ax, 1);
    struct stat st;
    ASSERT_EQ(::stat(t.at("c/Work/File.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
}

// Whether the temporary disks' file system keeps extended attributes of the user namespace.
bool userxattrs(const std::string &file) {
    // The probe stays behind on the file. 20h is archive, what a plain file reports in any case,
    // so a test's expectations hold with it.
    uint8_t b = 0x20;
    return ::setxattr(file.c_str(), "user.dos.attrib", &b, 1, 0) == 0;
}

// The byte stored for the entry at host, or -1 when there is none.
int stored(const std::string &host) {
    // Exactly one byte must come back; a missing attribute or one of another length counts as
    // none.
    uint8_t b = 0;
    return ::getxattr(host.c_str(), "user.dos.attrib", &b, 1) == 1 ? b : -1;
}

TEST_F(Files, HiddenSystemAndArchiveAreKeptInAnExtendedAttribute) {
    t.write("c/Work/probe", "");
    if (!userxattrs(t.at("c/Work/probe")))
        GTEST_SKIP() << "the temporary directory's file system keeps no user extended attributes";
    EXPECT_EQ(stored(t.at("c/Work/File.txt")), -1) << "nothing stored for a plain file";
    // A set replaces the whole group of bits, so the rows can run one after another on the same
    // entries. A directory reports 10h whatever is set: 06h comes back as 16h.
    struct Case {
        const char *path;
        uint16_t set, got;
    } cases[] = {
        {"FILE.TXT", 0x02, 0x02}, {"FILE.TXT", 0x04, 0x04}, {"FILE.TXT", 0x27, 0x27},
        {"FILE.TXT", 0x00, 0x00}, {"FILE.TXT", 0x20, 0x20}, {"SUB", 0x12, 0x12},
        {"SUB", 0x00, 0x10},      {"SUB", 0x06, 0x16},
    };
    for (auto &c : cases) {
        EXPECT_FALSE(on(c.path, 0x4301, c.set).cf) << c.path << " " << c.set;
        ASSERT_FALSE(on(c.path, 0x4300).cf);
        EXPECT_EQ(m.r.cx, c.got) << c.path << " " << c.set;
    }
    // SUB reports 16h, but 06h is what is stored: the directory bit comes from the host entry
    // itself.
    EXPECT_EQ(stored(t.at("c/Work/Sub")), 0x06);
    EXPECT_EQ(stored(t.at("c/Work/File.txt")), 0x20) << "one byte, read-only left to the mode";

    // 02h has the archive bit cleared, so when 22h appears later it can come from the write. The
    // read in between must leave 02h as it is.
    EXPECT_FALSE(on("FILE.TXT", 0x4301, 0x02).cf);
    int h = open("FILE.TXT", 0);
    EXPECT_EQ(h, 5) << "a hidden file opens by name";
    EXPECT_EQ(read((uint16_t)h, 4), "0123");
    close((uint16_t)h);
    on("FILE.TXT", 0x4300);
    EXPECT_EQ(m.r.cx, 0x02) << "reading changes nothing";
    h = open("FILE.TXT", 1);
    write((uint16_t)h, "w");
    close((uint16_t)h);
    on("FILE.TXT", 0x4300);
    EXPECT_EQ(m.r.cx, 0x22) << "a write sets archive again, as DOS does";
    name("FILE.TXT");
    name("MOVED.TXT", 0x200);
    ASSERT_FALSE(call(0x5600).cf);
    on("MOVED.TXT", 0x4300);
    EXPECT_EQ(m.r.cx, 0x22) << "a rename keeps them";

    // A create adds archive to what is asked for, so 03h becomes 23h. Read-only has to be cleared
    // before the second create, which would be refused with 5 otherwise.
    Reply c = on("HIDDEN.TXT", 0x3C00, 0x03);
    ASSERT_FALSE(c.cf) << "created hidden and read-only";
    close(c.ax);
    on("HIDDEN.TXT", 0x4300);
    EXPECT_EQ(m.r.cx, 0x23);
    EXPECT_EQ(on("HIDDEN.TXT", 0x4301, 0x02).cf, false);
    c = on("HIDDEN.TXT", 0x3C00, 0x00);
    ASSERT_FALSE(c.cf);
    close(c.ax);
    on("HIDDEN.TXT", 0x4300);
    EXPECT_EQ(m.r.cx, 0x20) << "a create over it gives the new attributes";
}

// A vfat disk's own attributes, put in through the platform's table of host calls: no user
// extended attributes, FAT's ioctls answered from a table by inode.
struct Fat {
    // Keyed by inode, so an entry follows its file whatever its name is. The map and refuse are
    // static and outlive a test, so a test has to set them at its start.
    static inline std::map<ino_t, uint32_t> attrs;
    static inline bool refuse = false; // SET_ATTRIBUTES fails, as for the system bit unprivileged
    static ssize_t getxattr(const char *, const char *, void *, size_t) {
        errno = ENOTSUP;
        return -1;
    }
    static int setxattr(const char *, const char *, const void *, size_t, int) {
        errno = ENOTSUP;
        return -1;
    }
    static int ioctl(int fd, unsigned long request, void *arg) {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return -1;
        auto found = attrs.find(st.st_ino);
        // An entry that was not set yet reads as 10h for a directory and 20h, archive, for
        // anything else.
        uint32_t now = found != attrs.end() ? found->second : S_ISDIR(st.st_mode) ? 0x10 : 0x20;
        if (request == FAT_IOCTL_GET_ATTRIBUTES) {
            *static_cast<uint32_t *>(arg) = now;
            return 0;
        }
        uint32_t want = *static_cast<uint32_t *>(arg);
        // want ^ now has bit 10h set when the change would make a directory of a file or the
        // reverse, such as 20h to 30h; that fails with EPERM like a refused change. A request that
        // is neither get nor set gets ENOTTY.
        if (request != FAT_IOCTL_SET_ATTRIBUTES || refuse || ((want ^ now) & 0x10)) {
            errno = request == FAT_IOCTL_SET_ATTRIBUTES ? EPERM : ENOTTY;
            return -1;
        }
        attrs[st.st_ino] = want;
        return 0;
    }
};

TEST_F(Files, AttributesOnVfatAreItsOwn) {
    sys::Override seam;
    seam.calls.getxattr = Fat::getxattr;
    seam.calls.setxattr = Fat::setxattr;
    seam.calls.ioctl = Fat::ioctl;
    Fat::attrs.clear();
    Fat::refuse = false;
    struct stat st;
    ASSERT_EQ(::stat(t.at("c/Work/File.txt").c_str(), &st), 0);
    Fat::attrs[st.st_ino] = 0x24; // system and archive, as a DOS machine left them
    on("FILE.TXT", 0x4300);
    EXPECT_EQ(m.r.cx, 0x24) << "the disk's own bits";
    // 03h is split: hidden goes to the disk's own attributes and read-only to the host mode. The
    // table thus holds 02h, and reading joins the two to 03h again.
    EXPECT_FALSE(on("FILE.TXT", 0x4301, 0x03).cf);
    EXPECT_EQ(Fat::attrs[st.st_ino], 0x02u) << "hidden set, system and archive cleared";
    on("FILE.TXT", 0x4300);
    EXPECT_EQ(m.r.cx, 0x03) << "read-only from the mode";
    // stored() asks the host directly, past the replaced calls, and so would see a real extended
    // attribute if one had been written.
    EXPECT_EQ(stored(t.at("c/Work/File.txt")), -1) << "nothing beside the disk's entries";
    // With changes refused, 04h gives 5. 02h is what the disk already holds, so nothing has to be
    // changed on it and the call succeeds.
    Fat::refuse = true;
    EXPECT_EQ(on("FILE.TXT", 0x4301, 0x04).ax, 5) << "what the disk refuses is not taken";
    EXPECT_FALSE(on("FILE.TXT", 0x4301, 0x02).cf) << "what it has already needs no change";
    EXPECT_EQ(Fat::attrs[st.st_ino], 0x02u);
}

TEST_F(Files, WhereNothingKeepsThemOnlyTheDefaultsAreTaken) {
    sys::Override seam;
    seam.calls.getxattr = Fat::getxattr;
    seam.calls.setxattr = Fat::setxattr;
    seam.calls.ioctl = [](int, unsigned long, void *) {
        errno = ENOTTY;
        return -1;
    };
    // With nowhere to keep the other bits, a file can be 20h or 21h and a directory 10h. Even 00h
    // is refused, because a cleared archive bit could not be remembered. got is what is read
    // afterwards, the default after a refusal.
    struct Case {
        const char *path;
        uint16_t set;
        int error;
        uint16_t got;
    } cases[] = {
        {"FILE.TXT", 0x02, 5, 0x20}, {"FILE.TXT", 0x24, 5, 0x20}, {"FILE.TXT", 0x00, 5, 0x20},
        {"FILE.TXT", 0x21, 0, 0x21}, {"FILE.TXT", 0x20, 0, 0x20}, {"SUB", 0x12, 5, 0x10},
        {"SUB", 0x10, 0, 0x10},
    };
    for (auto &c : cases) {
        Reply r = on(c.path, 0x4301, c.set);
        EXPECT_EQ(r.cf ? r.ax : 0, c.error) << c.path << " " << c.set;
        on(c.path, 0x4300);
        EXPECT_EQ(m.r.cx, c.got) << c.path << " " << c.set;
    }
    // The file is made before its attributes are refused, so it stays on the disk, while the
    // system entry opened for it has to be released.
    int before = dos::machine::sftopen();
    EXPECT_EQ(on("NEW.TXT", 0x3C00, 0x02).ax, 5) << "no hidden file made";
    EXPECT_TRUE(t.exists("c/Work/new.txt")) << "the file itself, plain";
    EXPECT_EQ(dos::machine::sftopen(), before) << "and not left open";
}

// ---- Dates ----------------------------------------------------------------------------------

using fx::local;

TEST_F(Files, FileDatesAreTheHostTimesInLocalTime) {
    // A DOS date is (year - 1980) << 9 | month << 5 | day, and a time is hour << 11 | minute << 5
    // | seconds / 2. So 1997 is 17 and 31 seconds are 15. 1975 is before the first date DOS can
    // hold and becomes midnight of 1 January 1980; 2107 is the last year, 127.
    struct Case {
        time_t host;
        uint16_t date, time;
    } cases[] = {
        {local(1997, 12, 30, 13, 45, 31), (17 << 9) | (12 << 5) | 30, (13 << 11) | (45 << 5) | 15},
        {local(2024, 2, 29, 0, 0, 0), (44 << 9) | (2 << 5) | 29, 0},
        {local(1975, 6, 1, 12, 0, 0), (0 << 9) | (1 << 5) | 1, 0},
        {local(2107, 12, 31, 23, 59, 59), (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
    };
    for (auto &c : cases) {
        struct utimbuf u = {c.host, c.host};
        ASSERT_EQ(::utime(t.at("c/Work/File.txt").c_str(), &u), 0);
        int h = open("FILE.TXT", 0);
        Reply r = call(0x5700, (uint16_t)h);
        EXPECT_FALSE(r.cf);
        EXPECT_EQ(m.r.dx, c.date) << c.host;
        EXPECT_EQ(m.r.cx, c.time) << c.host;
        close((uint16_t)h);
    }
}

TEST_F(Files, ASetDateStandsUnlessAWriteFollows) {
    uint16_t date = (17 << 9) | (12 << 5) | 30, time = (9 << 11) | (30 << 5);
    struct stat st;
    // The host stamps a file when it is written, so the date is set once with no write before it
    // and once after one. It has to survive the close in both rounds.
    for (bool writes : {false, true}) {
        int h = open("FILE.TXT", 2);
        if (writes)
            write((uint16_t)h, "early");
        EXPECT_FALSE(call(0x5701, (uint16_t)h, time, date).cf);
        call(0x5700, (uint16_t)h);
        EXPECT_EQ(m.r.dx, date);
        EXPECT_EQ(m.r.cx, time);
        close((uint16_t)h);
        ASSERT_EQ(::stat(t.at("c/Work/File.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, local(1997, 12, 30, 9, 30, 0)) << "a write before it: " << writes;
    }
    // The time is taken before the write, so the file's new stamp cannot be lower unless the date
    // of 1997 was kept.
    time_t before = ::time(nullptr);
    int h = open("FILE.TXT", 2);
    EXPECT_FALSE(call(0x5701, (uint16_t)h, time, date).cf);
    write((uint16_t)h, "later");
    close((uint16_t)h);
    ASSERT_EQ(::stat(t.at("c/Work/File.txt").c_str(), &st), 0);
    EXPECT_GE(st.st_mtime, before) << "a write after 5701h: the close stamps it anew";
    EXPECT_EQ(call(0x5702, 1).ax, 1);
    EXPECT_EQ(call(0x5700, 1).ax, 1) << "a device has no date";
}

// ---- Directories and disks -------------------------------------------------------------------

TEST_F(Files, DirectoriesAreMadeEnteredAndRemoved) {
    // The rows run in order on one tree, and C's directory is checked after each. An overlong name
    // is cut: TOOLONGNAME is made as TOOLONGN, which the next row removes. 10h refuses to remove
    // the current directory, and changing to D:\TOOLS leaves C's where it was.
    struct Case {
        uint16_t ah;
        const char *path;
        uint16_t error;
        const char *cwd; // of C afterwards
    } cases[] = {
        {0x39, "NEWDIR", 0, "WORK"},
        {0x39, "newdir", 5, "WORK"},
        {0x39, "SUB", 5, "WORK"},
        {0x39, "NODIR\\X", 3, "WORK"},
        {0x39, "TOOLONGNAME", 0, "WORK"},
        {0x3A, "TOOLONGN", 0, "WORK"},
        {0x39, "TWO.DOTS.X", 3, "WORK"},
        {0x3B, "NEWDIR", 0, "WORK\\NEWDIR"},
        {0x3A, "\\WORK\\NEWDIR", 0x10, "WORK\\NEWDIR"},
        {0x3A, ".", 0x10, "WORK\\NEWDIR"},
        {0x3B, "..", 0, "WORK"},
        {0x3A, "NEWDIR", 0, "WORK"},
        {0x3A, "NEWDIR", 3, "WORK"},
        {0x3A, "FILE.TXT", 5, "WORK"}, // DOS finds the name, but not as a directory
        {0x3A, "\\", 5, "WORK"},
        {0x3A, "\\WORK", 0x10, "WORK"},
        {0x3B, "FILE.TXT", 3, "WORK"},
        {0x3B, "NODIR", 3, "WORK"},
        {0x3B, "\\..", 3, "WORK"},
        {0x3B, "..\\..", 3, "WORK"},
        {0x3B, "D:\\TOOLS", 0, "WORK"},
        {0x3B, "sub\\", 0, "WORK\\SUB"},
        {0x3B, "\\", 0, ""},
        {0x3B, "C:WORK", 0, "WORK"},
    };
    t.write("c/Work/Sub/x", "");
    for (auto &c : cases) {
        Reply r = on(c.path, (uint16_t)(c.ah << 8));
        EXPECT_EQ(r.cf, c.error != 0) << std::hex << c.ah << " " << c.path;
        if (r.cf) {
            EXPECT_EQ(r.ax, c.error) << std::hex << c.ah << " " << c.path;
        }
        EXPECT_EQ(cwd(), c.cwd) << std::hex << c.ah << " " << c.path;
    }
    // Drive 4 is D and 3 is C. 5 has no disk and 27 is past Z, so both give 15, DOS's 0Fh for an
    // invalid drive.
    EXPECT_EQ(cwd(4), "TOOLS") << "D's own current directory";
    EXPECT_EQ(cwd(3), "WORK");
    EXPECT_EQ(cwd(5), "<error 15>");
    EXPECT_EQ(cwd(27), "<error 15>");
    EXPECT_EQ(dos::getdisk(), 2) << "chdir leaves the current disk";
    EXPECT_TRUE(t.exists("c/Work/Sub/x"));
}

TEST_F(Files, DirectoriesStopWhereTheirDosTextWouldPassSixtyThreeCharacters) {
    std::string path;
    int made = 0;
    for (int i = 0; i < 10; i++) {
        // A round adds nine characters, backslash included. DOS's text leaves out the first
        // backslash, and 63 characters are the most that 47h's buffer of 64 holds with its NUL.
        path += "\\DEEPNAME";
        if (on(path, 0x3900).cf) {
            EXPECT_EQ(m.r.ax, 3);
            break;
        }
        made++;
    }
    EXPECT_EQ(made, 7) << "7 x 9 - 1 = 62 characters, an eighth would be 71";
    // path still ends in the level that was refused; cutting that off leaves the deepest directory
    // made.
    path = path.substr(0, path.rfind('\\'));
    EXPECT_FALSE(on(path, 0x3B00).cf);
    EXPECT_EQ(cwd().size(), 62u);
}

TEST_F(Files, DisksSelectedAndMeasured) {
    EXPECT_EQ(call(0x1900).ax & 0xFF, 2);
    // 0Eh and 19h count drives from 0 for A, so C is 2 and D is 3, while 36h below counts from 1,
    // with 0 for the current drive.
    call(0x0E00, 0, 0, 3);
    EXPECT_EQ(m.r.ax & 0xFF, 26) << "every letter a disk may have";
    EXPECT_EQ(call(0x1900).ax & 0xFF, 3);
    call(0x0E00, 0, 0, 7);
    EXPECT_EQ(call(0x1900).ax & 0xFF, 3) << "no disk H: the current one stays";
    call(0x0E00, 0, 0, 2);

    for (uint16_t dl : {0, 3, 4}) {
        call(0x3600, 0, 0, dl);
        EXPECT_NE(m.r.ax, 0xFFFF) << dl;
        EXPECT_EQ(m.r.cx, 512);
        EXPECT_GE(m.r.ax, 1);
        EXPECT_LE(m.r.ax, 64);
        EXPECT_LE(m.r.bx, m.r.dx) << "free clusters within the total";
    }
    // 36h reports a bad drive by FFFFh in AX and without carry, so the code 0Fh is looked for in
    // the last error.
    call(0x3600, 0, 0, 2);
    EXPECT_EQ(m.r.ax, 0xFFFF) << "no disk B";
    EXPECT_EQ(m.lasterr.n, 0x0F);
}

// A file system of a given size, put in through the platform's table of host calls.
struct Sized {
    static inline uint64_t total = 0, avail = 0; // bytes
    static int statvfs(const char *, struct statvfs *fs) {
        *fs = {};
        fs->f_frsize = fs->f_bsize = 4096;
        fs->f_blocks = total / 4096;
        fs->f_bavail = fs->f_bfree = avail / 4096;
        return 0;
    }
};

TEST_F(Files, FreeSpaceIsInSectorsAndClustersOfAtMostTwoGigabytes) {
    constexpr uint64_t mib = 1024 * 1024;
    // The cluster doubles from one sector until the count fits 16 bits. 32 MiB is 65536 sectors,
    // one too many, so it becomes 32768 clusters of 2; 100 MiB needs clusters of 4, which gives
    // 51200. At 64 sectors the doubling stops, and larger disks show 65535 clusters.
    struct Case {
        uint64_t total, avail;
        uint16_t spc, free, clusters; // AX, BX, DX
    } cases[] = {
        {10 * mib, 4 * mib, 1, 8192, 20480},
        {32 * mib - 4096, 0, 1, 0, 65528},
        {32 * mib, 32 * mib, 2, 32768, 32768},
        {100 * mib, 99 * mib, 4, 50688, 51200},
        {2048 * mib - 32768, 1024 * mib, 64, 32768, 65535},
        {2048 * mib, 2048 * mib, 64, 65535, 65535},
        {1024 * 1024 * mib, 3 * 1024 * mib, 64, 65535, 65535},
    };
    sys::Override seam;
    seam.calls.statvfs = Sized::statvfs;
    for (auto &c : cases) {
        Sized::total = c.total;
        Sized::avail = c.avail;
        call(0x3600, 0, 0, 0);
        EXPECT_EQ(m.r.ax, c.spc) << c.total;
        EXPECT_EQ(m.r.bx, c.free) << c.total;
        EXPECT_EQ(m.r.cx, 512) << c.total;
        EXPECT_EQ(m.r.dx, c.clusters) << c.total;
    }
}

TEST_F(Files, DtaIsHandedBackAsSet) {
    call(0x2F00);
    EXPECT_EQ(m.r.es, psp);
    EXPECT_EQ(m.r.bx, 0x80);
    // The registers are set by hand, since call() would replace DS. 1234h:0010h has to come back
    // as that pair and not as another one for the same address, such as 1235h:0000h.
    m.r.ds = 0x1234;
    m.r.dx = 0x0010;
    m.r.ax = 0x1A00;
    dos::machine::int21(core);
    EXPECT_EQ(m.dta, Memory::lin(0x1234, 0x10));
    m.r.ax = 0x2F00;
    dos::machine::int21(core);
    EXPECT_EQ(m.r.es, 0x1234);
    EXPECT_EQ(m.r.bx, 0x10);
}

// ---- Find first, find next -------------------------------------------------------------------

struct Find : Files {
    // Every name find first and next give for pattern and attributes, in their order.
    std::vector<std::string> all(const std::string &pattern, uint16_t attr,
                                 uint16_t *err = nullptr) {
        // The search goes on from what the DTA holds, so 4Fh works although call() clears the
        // registers. A name is copied out at once because the next call overwrites DTA+1Eh. The
        // code that ended the search goes to err.
        std::vector<std::string> found;
        Reply r = on(pattern, 0x4E00, attr);
        const uint8_t *dta = ram.data() + m.dta;
        while (!r.cf) {
            found.push_back(reinterpret_cast<const char *>(dta + 0x1E));
            r = call(0x4F00);
        }
        if (err)
            *err = r.ax;
        return found;
    }
};

TEST_F(Find, PatternsAndAttributesAsDosMatchesThem) {
    // A host name shows when it fits 8.3 and is no device name. ".profile", "x.toolong" and the
    // two long names stay out, and so do con, clock$ and Nul.txt. DUP.TXT and dup.txt are one DOS
    // name and must be listed once.
    for (const char *n :
         {"A.TXT", "b.txt", "C.DAT", "NOEXT", "Mixed.Txt", "long name.txt", "averylongname.txt",
          ".profile", "x.toolong", "DUP.TXT", "dup.txt", "clock$", "Nul.txt", "con"})
        t.write(std::string("c/Work/Sub/") + n, "x");
    t.mkdir("c/Work/Sub/Inner");
    t.mkdir("c/Work/Sub/Dir.Ext");
    ASSERT_EQ(::mkfifo(t.at("c/Work/Sub/fifo").c_str(), 0644), 0);
    using V = std::vector<std::string>;
    // Attribute 10h adds directories to the plain files and does not select them alone. The names
    // come sorted, with "." and ".." first. end tells a search with nothing more to find, 12h,
    // from a path that is not there, 3.
    struct Case {
        const char *pattern;
        uint16_t attr;
        V names;
        uint16_t end; // the code that ends the search
    } cases[] = {
        {"SUB\\*.*", 0, {"A.TXT", "B.TXT", "C.DAT", "DUP.TXT", "MIXED.TXT", "NOEXT"}, 0x12},
        {"SUB\\*.*",
         0x10,
         {".", "..", "A.TXT", "B.TXT", "C.DAT", "DIR.EXT", "DUP.TXT", "INNER", "MIXED.TXT",
          "NOEXT"},
         0x12},
        {"SUB\\*.TXT", 0x16, {"A.TXT", "B.TXT", "DUP.TXT", "MIXED.TXT"}, 0x12},
        {"sub\\?.t*", 0, {"A.TXT", "B.TXT"}, 0x12},
        {"SUB\\*", 0x10, {".", "..", "INNER", "NOEXT"}, 0x12},
        {"SUB\\FIFO", 0x16, {}, 0x12},
        {"SUB\\CLOCK$", 0x16, {}, 0x12}, // host files named as devices are never seen
        {"SUB\\NUL.*", 0x16, {}, 0x12},
        {"SUB\\*.", 0, {"NOEXT"}, 0x12},
        {"SUB\\D*.E??", 0x10, {"DIR.EXT"}, 0x12},
        {"SUB\\MIXED.TXT", 0, {"MIXED.TXT"}, 0x12},
        {"SUB\\INNER", 0, {}, 0x12},
        {"SUB\\INNER", 0x10, {"INNER"}, 0x12},
        {"SUB\\NOPE.*", 0x10, {}, 0x12},
        {"SUB\\*.*", 0x08, {}, 0x12},
        {"SUB\\LONG NAME.TXT", 0, {}, 3},
        {"SUB\\AVERYLONGNAME.TXT", 0, {}, 0x12},
        {"SUB\\MIXE*.TXTS", 0, {"MIXED.TXT"}, 0x12},
        {"NODIR\\*.*", 0, {}, 3},
        {"\\..\\*.*", 0, {}, 3},
        {"SUB\\", 0, {}, 3},
        {"\\*.*", 0x10, {"WORK"}, 0x12},
        {"D:*.*", 0x10, {"TOOLS"}, 0x12},
    };
    for (auto &c : cases) {
        uint16_t end = 0;
        EXPECT_EQ(all(c.pattern, c.attr, &end), c.names) << c.pattern << " " << c.attr;
        EXPECT_EQ(end, c.end) << c.pattern << " " << c.attr;
    }
}

TEST_F(Find, HiddenAndSystemEntriesOnlyWhenAsked) {
    t.write("c/Work/Sub/plain.txt", "p");
    t.write("c/Work/Sub/hid.txt", "h");
    t.write("c/Work/Sub/sys.txt", "s");
    t.mkdir("c/Work/Sub/Hdir");
    if (!userxattrs(t.at("c/Work/Sub/plain.txt")))
        GTEST_SKIP() << "the temporary directory's file system keeps no user extended attributes";
    // SUB itself is made hidden too, to show that this does not hide the "." entry inside it.
    ASSERT_FALSE(on("SUB\\HID.TXT", 0x4301, 0x22).cf);
    ASSERT_FALSE(on("SUB\\SYS.TXT", 0x4301, 0x04).cf);
    ASSERT_FALSE(on("SUB\\HDIR", 0x4301, 0x12).cf);
    ASSERT_FALSE(on("SUB", 0x4301, 0x12).cf);
    using V = std::vector<std::string>;
    // The bits asked for widen the search: 02h admits hidden entries and 04h system ones. HDIR is
    // a hidden directory, so it needs 02h and 10h together.
    struct Case {
        uint16_t attr;
        V names;
    } cases[] = {
        {0x00, {"PLAIN.TXT"}},
        {0x02, {"HID.TXT", "PLAIN.TXT"}},
        {0x04, {"PLAIN.TXT", "SYS.TXT"}},
        {0x10, {".", "..", "PLAIN.TXT"}}, // the hidden directory's own entries are not hidden
        {0x12, {".", "..", "HDIR", "HID.TXT", "PLAIN.TXT"}},
        {0x16, {".", "..", "HDIR", "HID.TXT", "PLAIN.TXT", "SYS.TXT"}},
    };
    for (auto &c : cases)
        EXPECT_EQ(all("SUB\\*.*", c.attr), c.names) << c.attr;
    ASSERT_FALSE(on("SUB\\HID.TXT", 0x4E00, 0x06).cf);
    EXPECT_EQ(ram[m.dta + 0x15], 0x22) << "the attributes found";
    ASSERT_FALSE(on("SUB\\SYS.TXT", 0x4E00, 0x06).cf);
    EXPECT_EQ(ram[m.dta + 0x15], 0x04);
}

TEST_F(Find, TheVolumeLabelIsTheMountLines) {
    // A label is the text of the mount line in upper case, set out as an 8.3 name: the eleven
    // characters LONG LABELS show as LONG LAB.ELS. D and E lie on one host directory, yet D is
    // given without a label and has none.
    t.write("box.conf", "[autoexec]\nmount c \"" + t.at("c") + "\" -label Tavrink1\nmount e \"" +
                            t.at("d") + "\" -label \"LONG LABELS\"\n");
    std::string drives = "@" + t.at("box.conf") + ";D=" + t.at("d");
    ASSERT_EQ(dos::host::configure(drives.c_str(), "none", nullptr, t.at("c/Work")), "");
    using V = std::vector<std::string>;
    struct Case {
        const char *pattern;
        uint16_t attr;
        V names;
    } cases[] = {
        {"C:\\*.*", 0x08, {"TAVRINK1"}},
        {"\\????????.???", 0x08, {"TAVRINK1"}},
        {"\\T*", 0x08, {"TAVRINK1"}},
        {"\\X*.*", 0x08, {}},
        {"SUB\\*.*", 0x08, {}}, // below a root there is none
        {"D:\\*.*", 0x08, {}},  // a disk without a label
        {"E:\\*.*", 0x08, {"LONG LAB.ELS"}},
        {"\\*.*", 0x10, {"WORK"}}, // never among the files
    };
    for (auto &c : cases) {
        uint16_t end = 0;
        EXPECT_EQ(all(c.pattern, c.attr, &end), c.names) << c.pattern;
        EXPECT_EQ(end, 0x12) << c.pattern;
    }
    ASSERT_FALSE(on("C:\\*.*", 0x4E00, 0x08).cf);
    EXPECT_EQ(ram[m.dta + 0x15], 0x08) << "the label's attribute";

    // The seven extra bytes move the ordinary FCB along: the drive is at 7 and the name starts at
    // 8.
    uint32_t f = Memory::lin(data, 0x100); // an extended FCB: FFh, 5 bytes, attributes 08h
    std::memset(ram.data() + f, 0, 44);
    ram[f] = 0xFF;
    ram[f + 6] = 0x08;
    std::memcpy(ram.data() + f + 8, "???????????", 11);
    m.r.ds = data;
    m.r.dx = 0x100;
    // Drive 0 is the current one, C, and 5 is E. 4 is D, where the search must fail at once.
    for (uint8_t drive : {0, 5, 4}) {
        ram[f + 7] = drive;
        m.r.ax = 0x1100;
        dos::machine::int21(core);
        if (drive == 4) {
            EXPECT_EQ(m.r.ax & 0xFF, 0xFF) << "D has none";
            continue;
        }
        ASSERT_EQ(m.r.ax & 0xFF, 0) << (int)drive;
        // The result has the same seven bytes in front, so the name is at DTA+8. The directory
        // entry starts there, and its attribute is eleven bytes on: 8 + 11 = 19, written as 7 + 12
        // below.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(ram.data() + m.dta + 8), 11),
                  drive ? "LONG LABELS" : "TAVRINK1   ");
        EXPECT_EQ(ram[m.dta + 7 + 12], 0x08);
        m.r.ax = 0x1200;
        dos::machine::int21(core);
        EXPECT_EQ(m.r.ax & 0xFF, 0xFF) << "once";
    }
}

TEST_F(Find, DtaHoldsTheEntry) {
    // 70000 does not fit one word: it is 65536 + 4464, so DTA+1Ah holds 4464 and DTA+1Ch holds 1.
    t.write("c/Work/Sub/Size.Bin", std::string(70000, 'z'), 0444);
    time_t when = local(1997, 12, 30, 13, 45, 30);
    struct utimbuf u = {when, when};
    ASSERT_EQ(::utime(t.at("c/Work/Sub/Size.Bin").c_str(), &u), 0);
    ASSERT_FALSE(on("SUB\\S*.*", 0x4E00).cf);
    const uint8_t *dta = ram.data() + m.dta;
    EXPECT_EQ(dta[0x15], 0x21);
    EXPECT_EQ(m.mem.rd16(m.dta + 0x16), (13 << 11) | (45 << 5) | 15);
    EXPECT_EQ(m.mem.rd16(m.dta + 0x18), (17 << 9) | (12 << 5) | 30);
    EXPECT_EQ(m.mem.rd16(m.dta + 0x1A) | m.mem.rd16(m.dta + 0x1C) << 16, 70000);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(dta + 0x1E), 13),
              std::string("SIZE.BIN\0\0\0\0\0", 13));
    // A directory's entry has size 0, whatever the host says of its size.
    for (int i = 0; i < 50; i++)
        t.write("c/Work/Sub/f" + std::to_string(i), "");
    ASSERT_FALSE(on("SUB", 0x4E00, 0x10).cf);
    EXPECT_EQ(dta[0x15], 0x10);
    EXPECT_EQ(m.mem.rd16(m.dta + 0x1A) | m.mem.rd16(m.dta + 0x1C) << 16, 0);
}

TEST_F(Find, TenThousandEntriesEachFoundOnce) {
    char n[32];
    for (int i = 0; i < 10000; i++) {
        std::snprintf(n, sizeof n, "c/Work/Sub/f%04d.txt", i);
        int fd = ::open(t.at(n + 0).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        // Every tenth round adds a host name that DOS cannot see, so positions among the host's
        // entries and among DOS's do not agree.
        if (i % 10 == 0) {
            std::snprintf(n, sizeof n, "c/Work/Sub/long name %d.txt", i);
            fd = ::open(t.at(n).c_str(), O_CREAT | O_WRONLY, 0644);
            ::close(fd);
        }
    }
    std::vector<std::string> found = all("SUB\\*.TXT", 0);
    ASSERT_EQ(found.size(), 10000u);
    // The names are sorted, so entry i must be the one with number i. A name left out or given
    // twice would shift all that follow it, and samples 997 apart would show that.
    for (int i = 0; i < 10000; i += 997) {
        std::snprintf(n, sizeof n, "F%04d.TXT", i);
        EXPECT_EQ(found[(size_t)i], n);
    }
    EXPECT_EQ(all("SUB\\F12??.*", 0).size(), 100u);
    EXPECT_EQ(all("SUB\\F9999.TXT", 0), std::vector<std::string>{"F9999.TXT"});
}

TEST_F(Find, ACopyOfTheDtaGoesOnWhereTheSearchStood) {
    for (const char *n : {"a1", "a2", "a3", "a4"})
        t.write(std::string("c/Work/Sub/") + n, "");
    ASSERT_FALSE(on("SUB\\A*", 0x4E00).cf);
    ASSERT_FALSE(call(0x4F00).cf); // A2
    // 2Bh bytes are the whole DTA of a search. The copy is made when A2 has been given, so it goes
    // on to A3 even after the original has done so: the position travels with the bytes.
    uint32_t copy = Memory::lin(data, 0x400);
    std::memcpy(ram.data() + copy, ram.data() + m.dta, 0x2B);
    EXPECT_FALSE(call(0x4F00).cf);
    EXPECT_STREQ(reinterpret_cast<const char *>(ram.data() + m.dta + 0x1E), "A3");
    m.dta = copy;
    EXPECT_FALSE(call(0x4F00).cf);
    EXPECT_STREQ(reinterpret_cast<const char *>(ram.data() + copy + 0x1E), "A3");
    EXPECT_FALSE(call(0x4F00).cf);
    EXPECT_STREQ(reinterpret_cast<const char *>(ram.data() + copy + 0x1E), "A4");
    EXPECT_EQ(call(0x4F00).ax, 0x12);
    // Bytes that belong to no search must end it with 12h and not be taken for a position.
    std::memset(ram.data() + copy, 0x5A, 0x2B);
    EXPECT_EQ(call(0x4F00).ax, 0x12) << "a DTA of no search";
}

TEST_F(Find, EntriesGoneMeanwhileAreLeftOut) {
    for (const char *n : {"a1", "a2", "a3"})
        t.write(std::string("c/Work/Sub/") + n, "");
    // a2 goes away after the search has begun, when its name may already have been read. The next
    // call has to pass over it and give A3.
    ASSERT_FALSE(on("SUB\\A*", 0x4E00).cf);
    ::unlink(t.at("c/Work/Sub/a2").c_str());
    ASSERT_FALSE(call(0x4F00).cf);
    EXPECT_STREQ(reinterpret_cast<const char *>(ram.data() + m.dta + 0x1E), "A3");
}

// ---- Pointers that run off the end of memory -------------------------------------------------

TEST_F(Files, PointersOffTheEndOfMemoryEndTheProgram) {
    t.mkdir("c/Work/Sub/Abcdefgh/Ijklmnop");
    ASSERT_EQ(dos::chdir("SUB\\ABCDEFGH\\IJKLMNOP"), 0); // 26 characters for 47h to write
    // The last 40 bytes begin at FFFFh:FFE8h, the first row's address. Without a NUL in them, a
    // name read from there runs off the end.
    uint8_t *tail = ram.data() + Memory::size - 40;
    std::memset(tail, 'A', 40); // no NUL before the end
    // Some rows miss by little. The 4000h one asks for 32 bytes where 31 are left; 47h has room
    // for 17 bytes and needs 27 with the NUL; the DTA has 32 of the 43 that a search fills.
    struct Case {
        uint16_t ax;
        uint16_t seg, off; // DS:DX (DS:SI for 47h), or the DTA for 4Eh
        uint16_t cx;
        const char *why;
    } cases[] = {
        {0x3D00, 0xFFFF, 0xFFE8, 0, "name outside memory"},
        {0x3C00, 0xFFFF, 0xFFF0, 0, "name outside memory"},
        {0x3900, 0xFFFF, 0xFFF8, 0, "name outside memory"},
        {0x4300, 0xFFFF, 0xFFFF, 0, "name outside memory"},
        {0x5600, 0xFFFF, 0xFFF8, 0, "name outside memory"},
        {0x5A00, 0xFFFF, 0xFFF8, 0, "name outside memory"},
        {0x3F00, 0xFFFF, 0xFF00, 0x200, "buffer outside memory"},
        {0x4000, 0xFFFF, 0xFFF1, 0x0020, "buffer outside memory"},
        {0x4700, 0xFFFF, 0xFFFF, 0, "buffer outside memory"},
        {0x4E00, 0xFFFF, 0xFFF0, 0, "DTA outside memory"},
    };
    int h = open("\\WORK\\FILE.TXT", 2);
    ASSERT_EQ(h, 5);
    for (auto &c : cases) {
        m.r = dos::machine::Regs{};
        m.r.ax = c.ax;
        m.r.bx = (uint16_t)h;
        m.r.cx = c.cx;
        m.why.clear();
        // 4Eh gets a good name and a bad DTA. The others get the bad pointer in DS, with DX and SI
        // alike, because 47h takes its buffer from DS:SI.
        if (c.ax == 0x4E00) {
            name("*.*");
            m.r.ds = names;
            m.dta = Memory::lin(c.seg, c.off);
        } else {
            m.r.ds = c.seg;
            m.r.dx = m.r.si = c.off;
            if (c.ax == 0x4700)
                m.r.dx = 0; // the current disk
        }
        EXPECT_EQ(dos::machine::int21(core), Call::fault) << std::hex << c.ax;
        EXPECT_EQ(m.why, c.why) << std::hex << c.ax;
    }
    // The 17 bytes from FFFFh:FFFFh are now sixteen A's and a NUL, a complete name of a file that
    // is not there, hence error 2. The write below sends the same 17 bytes and fits exactly.
    ram[Memory::size - 1] = 0; // now a name ends just in time, and names nothing
    m.r = dos::machine::Regs{};
    m.r.ax = 0x3D00;
    m.r.ds = 0xFFFF;
    m.r.dx = 0xFFFF;
    EXPECT_EQ(dos::machine::int21(core), Call::served);
    EXPECT_EQ(m.r.ax, 2);
    m.r.ax = 0x4000;
    m.r.bx = (uint16_t)h;
    m.r.cx = 17; // up to the last byte exactly
    EXPECT_EQ(dos::machine::int21(core), Call::served);
    EXPECT_EQ(m.r.ax, 17);
    close((uint16_t)h);
    EXPECT_EQ(t.read("c/Work/File.txt"), std::string(16, 'A') + '\0');
}

} // namespace

// ---- The rest of DOS 5's calls, on a booted machine -----------------------------------------

struct Calls : Files {
    void SetUp() override {
        // Files::SetUp() has to come first, since it gives m.mem the base that the two calls below
        // work on.
        Files::SetUp();
        dos::machine::boot(m.mem);
        dos::machine::mcbinit(m.mem);
    }
    uint32_t at(uint16_t seg, uint16_t off) {
        return Memory::lin(seg, off);
    }
    // A call whose carry reports no error code.
    Reply raw(uint16_t ax) {
        m.r = dos::machine::Regs{};
        m.r.ax = ax;
        EXPECT_EQ(dos::machine::int21(core), Call::served) << std::hex << ax;
        return Reply{m.r.carry(), m.r.ax};
    }
};

TEST_F(Calls, EveryFunctionOfDos5IsServed) {
    // Here the function is just looked up and not run, so calls that end the program or wait for a
    // key can be checked like the rest. 61h and 6Bh are the gaps in the range.
    for (int ah = 0; ah <= 0x6C; ah++)
        EXPECT_EQ(dos::machine::service((uint8_t)ah) != nullptr, ah != 0x61 && ah != 0x6B)
            << std::hex << ah;
    for (int ah = 0x6D; ah <= 0xFF; ah++)
        EXPECT_EQ(dos::machine::service((uint8_t)ah), nullptr) << std::hex << ah;
}

TEST_F(Calls, FunctionsDosDoesNotHaveGetItsAnswerNeverAnEnd) {
    // A runtime probing for long names (71A0h) or the FAT32 calls (7303h) goes on after it.
    for (uint16_t ax : {0x71A0, 0x7303, 0x6100, 0x6B00, 0x6D00, 0x8000, 0xFFFF}) {
        // raw() is needed because AX holds no error code here, which call() would compare with the
        // last error. 71A0h comes back as 7100h with carry set.
        Reply r = raw(ax);
        EXPECT_TRUE(r.cf) << std::hex << ax;
        EXPECT_EQ(r.ax, ax & 0xFF00) << std::hex << ax << ": AL 0, AH as it was";
    }
}

TEST_F(Calls, UnknownSubfunctionsOfServedCallsGiveOne) {
    // bx matters where the subfunction exists and its argument is what is wrong, as for 5801h with
    // strategy 3.
    struct Case {
        uint16_t ax, bx;
    } cases[] = {
        {0x4452, 0}, {0x440D, 0}, {0x5804, 0}, {0x5803, 1}, {0x5801, 3},    {0x5D00, 0},
        {0x5F02, 0}, {0x6503, 0}, {0x6524, 0}, {0x6600, 0}, {0x6902, 0x03}, {0x4203, 0},
    };
    for (const Case &c : cases) {
        Reply r = call(c.ax, c.bx);
        EXPECT_TRUE(r.cf && r.ax == 1) << std::hex << c.ax << " " << r.ax;
    }
    for (uint16_t ax : {0x3307, 0x3704, 0x6303}) { // the calls that say so in AL instead
        Reply r = call(ax);
        EXPECT_EQ(r.ax & 0xFF, 0xFF) << std::hex << ax;
    }
}

TEST_F(Calls, ExtendedErrorHasDosClassActionAndLocus) {
    struct Case {
        std::function<void()> fails;
        uint16_t code;
        uint8_t cls, action, locus;
    } cases[] = {
        {[&] { on("ABSENT.TXT", 0x3D00); }, 2, 8, 3, 2},
        {[&] { on("NODIR\\A.TXT", 0x3D00); }, 3, 8, 3, 2},
        {[&] { on("ro.txt", 0x3D01); }, 5, 3, 3, 2},
        {[&] { call(0x3E00, 99); }, 6, 7, 4, 1},
        {[&] { on("FILE.TXT", 0x3D03); }, 0x0C, 7, 4, 1},
        {[&] { call(0x4800, 0xFFFF); }, 8, 1, 4, 5},
        {[&] { on("File.txt", 0x5B00); }, 0x50, 12, 3, 2},
    };
    for (const Case &c : cases) {
        // The failing call goes through call(), but 59h has to be made directly: call() clears the
        // last error on entry, and that error is what 59h reports.
        c.fails();
        m.r = dos::machine::Regs{};
        m.r.ax = 0x5900;
        ASSERT_EQ(dos::machine::int21(core), Call::served);
        EXPECT_EQ(m.r.ax, c.code);
        // BH is the class, BL the suggested action and CH the locus. A missing file has class 8
        // and action 3, so BX is 0803h.
        EXPECT_EQ(m.r.bx, c.cls << 8 | c.action) << c.code << ": class and action";
        EXPECT_EQ(m.r.cx >> 8, c.locus) << c.code << ": locus";
    }
    // 5D0Ah sets it from a parameter list.
    m.mem.wr16(at(data, 0), 0x12);
    m.r = dos::machine::Regs{};
    m.r.ax = 0x5D0A;
    m.r.ds = data;
    ASSERT_EQ(dos::machine::int21(core), Call::served);
    EXPECT_EQ(m.lasterr.n, 0x12);
}

TEST_F(Calls, AllocationStrategyPlacesBlocks) {
    m.psp = psp;
    EXPECT_EQ(call(0x5800).ax, 0) << "first fit at the start";
    EXPECT_EQ(call(0x5802).ax & 0xFF, 0) << "UMBs not linked";
    EXPECT_FALSE(call(0x5803, 0).cf);
    // Three blocks, the first and the last freed: holes of 100h and 10h paragraphs, then the
    // rest of memory.
    uint16_t a = call(0x4800, 0x100).ax, b = call(0x4800, 0x10).ax, d = call(0x4800, 0x10).ax;
    uint16_t e = call(0x4800, 0x10).ax;
    m.r = dos::machine::Regs{};
    m.r.ax = 0x4900;
    // 49h takes the block's segment in ES, which call() would set to names.
    m.r.es = a;
    ASSERT_EQ(dos::machine::int21(core), Call::served);
    m.r = dos::machine::Regs{};
    m.r.ax = 0x4900;
    m.r.es = d;
    ASSERT_EQ(dos::machine::int21(core), Call::served);
    struct Case {
        uint16_t how;
        uint16_t want; // where 8 paragraphs go
    } cases[] = {{0, a}, {1, d}, {2, 0}};
    // Strategy 0 takes the first hole, a. Strategy 1 takes the smallest that fits, the 10h
    // paragraphs at d. Strategy 2 takes the top end of the last block, so 8 paragraphs end at
    // A000h. The block is freed after each row so that the next meets the same holes.
    for (const Case &c : cases) {
        ASSERT_FALSE(call(0x5801, c.how).cf);
        EXPECT_EQ(call(0x5800).ax, c.how);
        Reply r = call(0x4800, 8);
        ASSERT_FALSE(r.cf);
        if (c.how == 2)
            EXPECT_EQ(r.ax + 8, 0xA000) << "last fit: the top of memory";
        else
            EXPECT_EQ(r.ax, c.want) << c.how;
        m.r = dos::machine::Regs{};
        m.r.ax = 0x4900;
        m.r.es = r.ax;
        ASSERT_EQ(dos::machine::int21(core), Call::served);
        EXPECT_FALSE(m.r.carry());
    }
    EXPECT_TRUE(dos::machine::mcbchain(m.mem));
    (void)b;
    (void)e;
}

TEST_F(Calls, BreakVersionAndBootDrive) {
    // 3302h exchanges the state: DL 1 goes in and the old 0 comes out, and 3300h then reads 1.
    Reply r = call(0x3302, 0, 0, 1);
    EXPECT_EQ(m.r.dx & 0xFF, 0) << "3302h gives the old state";
    call(0x3300);
    EXPECT_EQ(m.r.dx & 0xFF, 1) << "and set the new one";
    call(0x3305);
    EXPECT_EQ(m.r.dx & 0xFF, 3) << "booted from C:";
    call(0x3306);
    EXPECT_EQ(m.r.bx, 0x0005) << "true version 5.00";
    (void)r;
}

TEST_F(Calls, PointersIntoDosData) {
    call(0x3400);
    uint32_t indos = at(m.r.es, m.r.bx);
    EXPECT_EQ(m.mem.rd8(indos), 0);
    EXPECT_EQ(m.mem.rd8(indos - 1), 0) << "the critical error flag before it";
    EXPECT_LT(indos, 0x1000u) << "in DOS's data, below the first MCB";
    call(0x5200);
    uint32_t sv = at(m.r.es, m.r.bx);
    // Segment 0100h is linear 1000h, the same limit that the check of the InDOS flag above uses.
    EXPECT_EQ(m.mem.rd16(sv - 2), 0x0100) << "the first MCB before the list of lists";
    EXPECT_EQ(std::string((const char *)m.mem.base + sv + 0x2A, 8), "NUL     ");
    call(0x3700);
    EXPECT_EQ(m.r.dx & 0xFF, '/');
    // 32h counts drives from 1, while the first byte of the block it points to counts from 0: DL 3
    // gives 2, which is C in both.
    struct Case {
        uint16_t ax, dx;
        uint8_t al, drive;
    } dpbs[] = {{0x1F00, 0, 0, 2}, {0x3200, 3, 0, 2}, {0x3200, 4, 0, 3}, {0x3200, 26, 0xFF, 0}};
    for (const Case &c : dpbs) {
        Reply r = call(c.ax, 0, 0, c.dx);
        ASSERT_EQ(r.ax & 0xFF, c.al) << c.dx;
        if (c.al == 0) {
            uint32_t d = at(m.r.ds, m.r.bx);
            EXPECT_EQ(m.mem.rd8(d), c.drive);
            EXPECT_EQ(m.mem.rd16(d + 2), 512);
        }
    }
    Reply r = call(0x1C00, 0, 0, 3);
    EXPECT_EQ(m.r.cx, 512);
    // F8h is the media byte of a fixed disk.
    EXPECT_EQ(m.mem.rd8(at(m.r.ds, m.r.bx)), 0xF8);
    EXPECT_EQ(call(0x1C00, 0, 0, 26).ax & 0xFF, 0xFF) << "no disk Z:";
    (void)r;
}

TEST_F(Calls, CountryAndCodePage) {
    Reply r = call(0x6601);
    EXPECT_FALSE(r.cf);
    EXPECT_EQ(m.r.bx, 866) << "the console's cells are CP866";
    EXPECT_EQ(m.r.dx, 866);
    EXPECT_FALSE(call(0x6602, 866).cf);
    EXPECT_TRUE(call(0x6602, 437).cf);
    m.r = dos::machine::Regs{};
    m.r.ax = 0x6501;
    m.r.bx = m.r.dx = 0xFFFF;
    m.r.cx = 41;
    m.r.es = data;
    ASSERT_EQ(dos::machine::int21(core), Call::served);
    ASSERT_FALSE(m.r.carry());
    // The block starts with the subfunction's number and a length word; the country is at 3, the
    // code page at 5, and 38h's layout follows at 7, with the currency sign after a two-byte date
    // format.
    EXPECT_EQ(buf()[0], 1);
    EXPECT_EQ(m.mem.rd16(at(data, 3)), 1) << "the country";
    EXPECT_EQ(m.mem.rd16(at(data, 5)), 866) << "the code page";
    EXPECT_EQ(buf()[7 + 2], '$') << "then 38h's information";
    m.r.ax = 0x6502;
    m.r.bx = m.r.dx = 0xFFFF;
    m.r.cx = 5;
    ASSERT_EQ(dos::machine::int21(core), Call::served);
    // Subfunction 02h gives its own number and then a far pointer, offset at 1 and segment at 3.
    // The table is a length word and one byte for each character from 80h on, so the entry for A0h
    // is at 2 + 20h.
    uint32_t table = at(m.mem.rd16(at(data, 3)), m.mem.rd16(at(data, 1)));
    EXPECT_EQ(m.mem.rd16(table), 0x80);
    EXPECT_EQ(m.mem.rd8(table + 2 + 0xA0 - 0x80), 0x80) << "CP866's а is А";
    // 6520h converts CP866 letters too, such as F1h to F0h, while B0h, which is no letter, stays.
    // 65A0h turns q into Q but leaves A0h as it was. 6523h answers 1 for yes, 0 for no and 2 for
    // neither, and does so in AX where the others use DL.
    struct Case {
        uint16_t ax;
        uint8_t dl;
        uint16_t out; // DL after, or AX for 23h
    } cases[] = {
        {0x6520, 'a', 'A'},   {0x6520, 0xA0, 0x80}, {0x6520, 0xF1, 0xF0},
        {0x6520, 0xB0, 0xB0}, {0x65A0, 0xA0, 0xA0}, {0x65A0, 'q', 'Q'},
        {0x6523, 'y', 1},     {0x6523, 'N', 0},     {0x6523, 'x', 2},
    };
    for (const Case &c : cases) {
        Reply k = call(c.ax, 0, 0, c.dl);
        EXPECT_FALSE(k.cf);
        EXPECT_EQ((c.ax & 0xFF) == 0x23 ? k.ax : (uint16_t)(m.r.dx & 0xFF), c.out)
            << std::hex << c.ax << " " << (int)c.dl;
    }
    // Six bytes take the terminating NUL along, which is where 6522h stops converting.
    std::memcpy(ram.data() + at(names, 0), "abc\xa0z", 6);
    call(0x6522);
    EXPECT_EQ(std::string((const char *)ram.data() + at(names, 0)), "ABC\x80Z");
}

TEST_F(Calls, SmallCallsDosKeeps) {
    // AL goes in as 12h, so the 0 that comes back is the call's doing and not a register that was
    // zero before.
    for (uint16_t ax : {0x1800, 0x1D00, 0x1E00, 0x2000})
        EXPECT_EQ(call(ax | 0x12).ax & 0xFF, 0) << std::hex << ax;
    call(0x2E01);
    EXPECT_EQ(call(0x5400).ax & 0xFF, 1) << "verify on";
    call(0x2E00);
    EXPECT_EQ(call(0x5400).ax & 0xFF, 0);
    Reply r = call(0x5E00, 0, 0xFFFF);
    EXPECT_FALSE(r.cf);
    EXPECT_EQ(m.r.cx >> 8, 0) << "no machine name";
    m.r = dos::machine::Regs{};
    m.r.ax = 0x6900;
    m.r.bx = 3;
    m.r.ds = data;
    ASSERT_EQ(dos::machine::int21(core), Call::served);
    ASSERT_FALSE(m.r.carry());
    // The volume label and the file system's name stand side by side after a word and the
    // four-byte serial number: 2 + 4 = 6, then 11 + 8 = 19 characters.
    EXPECT_EQ(std::string((const char *)buf() + 6, 19), "NO NAME    FAT16   ");
    EXPECT_TRUE(call(0x6900, 26).cf) << "no disk Z:";
}

TEST_F(Calls, ExtendedOpenActsAsAskedAndSaysWhatItDid) {
    // The low four bits of DX say what to do with a file that exists (1 open, 2 replace, 0 fail),
    // the next four with one that does not (1 create, 0 fail). CX answers 1 opened, 2 created, 3
    // replaced, so 12h on FILE.TXT gives 3. The rows build on one another: NEW1.TXT is created by
    // one and refused with 50h by the next.
    struct Case {
        const char *name;
        uint16_t bx, dx;
        bool cf;
        uint16_t result;   // CX, or the error
        const char *after; // the file's contents after, "" when absent
    } cases[] = {
        {"FILE.TXT", 0x0000, 0x01, false, 1, "0123456789"}, // open
        {"FILE.TXT", 0x0002, 0x12, false, 3, ""},           // replace: cut to nothing
        {"NEW1.TXT", 0x0001, 0x10, false, 2, ""},           // create
        {"NEW1.TXT", 0x0001, 0x10, true, 0x50, ""},         // now it is there
        {"NEW2.TXT", 0x0000, 0x10, false, 2, ""},           // created for reading only
        {"NEW2.TXT", 0x0000, 0x12, false, 3, ""},           // replaced for reading only
        {"NONE.TXT", 0x0000, 0x01, true, 2, nullptr},       // open only: not there
        {"NONE.TXT", 0x0003, 0x11, true, 0x0C, nullptr},    // no such access
        {"NONE.TXT", 0x0000, 0x03, true, 1, nullptr},       // no such action
        {"NONE.TXT", 0x0000, 0x00, true, 1, nullptr},
        {"NUL", 0x0001, 0x01, false, 1, nullptr},
    };
    for (const Case &c : cases) {
        name(c.name);
        // 6Ch takes its name at DS:SI because DX carries the action, so call() does not fit.
        m.r = dos::machine::Regs{};
        m.r.ax = 0x6C00;
        m.r.bx = c.bx;
        m.r.dx = c.dx;
        m.r.ds = names;
        m.r.si = 0;
        ASSERT_EQ(dos::machine::int21(core), Call::served);
        EXPECT_EQ(m.r.carry(), c.cf) << c.name << " " << std::hex << c.dx;
        EXPECT_EQ(c.cf ? m.r.ax : m.r.cx, c.result) << c.name << " " << std::hex << c.dx;
        EXPECT_EQ(m.r.dx, c.dx) << "DX kept";
        if (!c.cf) {
            uint16_t h = m.r.ax;
            // The access in BX has to bind the handle even if the call has just created or
            // replaced the file: NEW2.TXT, made for reading, refuses a write.
            if (c.bx == 0) {
                EXPECT_TRUE(write(h, "x").cf) << c.name << ": open for reading only";
            }
            if (c.bx == 1 && c.after) {
                EXPECT_EQ(read(h, 1), "<error 5>") << c.name << ": open for writing only";
            }
            close(h);
        }
        std::string host = c.name;
        for (char &k : host)
            k = (char)std::tolower((unsigned char)k);
        // SetUp() made File.txt with its own spelling; the files created here have lower-case
        // names.
        host = "c/Work/" + (host == "file.txt" ? "File.txt" : host);
        // A file that is not there reads as "<absent>", so "" in the table asks for one that is
        // there and empty. A null pointer skips the check.
        if (c.after) {
            EXPECT_EQ(t.exists(host) ? t.read(host) : "<absent>", c.after) << c.name;
        }
    }
}

TEST_F(Calls, LockAndCommitOnHandles) {
    int h = open("FILE.TXT");
    ASSERT_GE(h, 0);
    EXPECT_FALSE(call(0x5C00, (uint16_t)h).cf);
    EXPECT_FALSE(call(0x5C01, (uint16_t)h).cf);
    // 5Ch locks with 00h and unlocks with 01h, and 02h is no subfunction. The invalid handle 99
    // gives 6 here as it does for 68h, which commits a file.
    EXPECT_EQ(call(0x5C02, (uint16_t)h).ax, 1);
    EXPECT_FALSE(call(0x6800, (uint16_t)h).cf);
    EXPECT_FALSE(call(0x6A00, (uint16_t)h).cf);
    EXPECT_EQ(call(0x6800, 99).ax, 6);
    EXPECT_EQ(call(0x5C00, 99).ax, 6);
    close((uint16_t)h);
}

TEST_F(Calls, TruenameIsTheCanonicalDosPath) {
    struct Case {
        const char *in;
        const char *out; // or the error as "<n>"
    } cases[] = {
        {"file.txt", "C:\\WORK\\FILE.TXT"},
        {"sub\\..\\longername.text", "C:\\WORK\\LONGERNA.TEX"},
        {"d:tools\\x", "D:\\TOOLS\\X"},
        {"\\", "C:\\"},
        {"..\\..", "<3>"},
        {"absent\\dir\\f", "C:\\WORK\\ABSENT\\DIR\\F"},
        {"*.*", "C:\\WORK\\????????.???"},
        {"a*.t?", "C:\\WORK\\A???????.T?"},
        {"con", "C:/CON"},
        {"sub\\nul.txt", "C:/NUL"},
        {"q:x", "<3>"},
        {"c:", "<2>"},
        {"bad|name", "<2>"},
        {"a\\\\b", "<3>"},
    };
    for (const Case &c : cases) {
        name(c.in);
        m.r = dos::machine::Regs{};
        m.r.ax = 0x6000;
        m.r.ds = names;
        m.r.si = 0;
        m.r.es = data;
        m.r.di = 0;
        ASSERT_EQ(dos::machine::int21(core), Call::served);
        std::string got = m.r.carry() ? "<" + std::to_string(m.r.ax) + ">"
                                      : std::string(reinterpret_cast<char *>(buf()));
        EXPECT_EQ(got, c.out) << c.in;
    }
}

TEST_F(Calls, ConsoleOutputCallsGoWhereHandleOnePoints) {
    Reply c = on("OUT.TXT", 0x3C00);
    ASSERT_FALSE(c.cf);
    // 46h puts the file on handle 1 in place of the console. Closing the original handle
    // afterwards leaves handle 1 as the file's one holder.
    ASSERT_FALSE(call(0x4600, c.ax, 1).cf) << "handle 1 onto the file";
    close(c.ax);
    // 09h prints up to the $, which is not output itself; 02h and 06h take their character in DL.
    // The file must hold the results of all four calls in the order made, since they share one
    // position.
    std::memcpy(ram.data() + at(names, 0), "printed$", 9);
    call(0x0900);
    call(0x0200, 0, 0, '!');
    call(0x0600, 0, 0, '?');
    std::memcpy(buf(), "+40h", 4);
    m.r = dos::machine::Regs{};
    m.r.ax = 0x4000;
    m.r.bx = 1;
    m.r.cx = 4;
    m.r.ds = data;
    ASSERT_EQ(dos::machine::int21(core), Call::served);
    close(1);
    EXPECT_EQ(t.read("c/Work/out.txt"), "printed!?+40h");
    EXPECT_EQ(conout, "") << "nothing on the console";
    call(0x0200, 0, 0, 'x');
    EXPECT_EQ(conout, "") << "handle 1 closed: the output goes nowhere, as on DOS";
}

// The installer's standard output a file or a pipe: handle 1 is a file written into, which
// takes the bytes as they are, of its own and of the character calls; handle 0 stays the
// console.
TEST_F(Files, StandardOutputRedirectedIsAFile) {
    // SetUp() made the standard handles as for a terminal. They are closed before new ones are
    // made, or their system entries would stay open with nothing pointing to them.
    dos::machine::closehandles(m, psp);
    standard(false);
    struct Case {
        uint16_t handle;
        uint16_t info;
    } before[] = {{0, 0x80D3}, {1, 0x42}, {2, 0x80D3}, {3, 0x8084}};
    for (auto &c : before) {
        EXPECT_FALSE(call(0x4400, c.handle).cf);
        EXPECT_EQ(m.r.dx, c.info) << c.handle;
    }
    EXPECT_FALSE(call(0x4401, 1, 0, 0x0000).cf) << "a file's low bits are set, as DOS 5 does";
    call(0x4400, 1);
    EXPECT_EQ(m.r.dx, 0x02) << "drive C, said written";
    EXPECT_FALSE(call(0x4401, 1, 0, 0x0040).cf);
    EXPECT_EQ(call(0x3F00, 1, 1).ax, 5) << "not open for reading";
    // The host's standard output is captured while both handles write. The escape sequence passes
    // unchanged, 3 + 5 = 8 bytes, and what goes to handle 0 ends up in conout instead.
    testing::internal::CaptureStdout();
    EXPECT_EQ(write(1, "out\x1b[31m").ax, 8);
    call(0x0200, 0, 0, '!');
    write(0, "+in");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "out\x1b[31m!");
    EXPECT_EQ(conout, "+in");
    call(0x4400, 1);
    EXPECT_EQ(m.r.dx, 0x02) << "drive C, written";
}

// ---- Loading ---------------------------------------------------------------------------------

struct Load : Calls {
    // load() fills this in; the tests read the new program's PSP segment and its first stack
    // pointer from it.
    dos::machine::Entry e;
    dos::Err load(const std::vector<uint8_t> &img) {
        dos::machine::Start s{"C:\\PROG.EXE", "", "", psp};
        return dos::machine::load(m, img.data(), img.size(), s, e);
    }
    // An EXE of a module of size bytes (after a 32-byte header), with its minimum and maximum
    // allocation and relocations at the offsets given.
    static std::vector<uint8_t> exe(uint32_t size, uint16_t min, uint16_t max,
                                    std::vector<uint16_t> relocs = {}, int pages = 0) {
        // The header is two paragraphs, 32 bytes. With a module of 200h bytes the file has 544, so
        // the last page holds 544 % 512 = 32 and there are (544 + 511) / 512 = 2 pages. A nonzero
        // pages replaces that count, for a header that does not match its file.
        std::vector<uint8_t> img(32 + size, 0);
        uint32_t total = 32 + size;
        auto w = [&](size_t at, uint32_t v) {
            img[at] = (uint8_t)v;
            img[at + 1] = (uint8_t)(v >> 8);
        };
        img[0] = 'M';
        img[1] = 'Z';
        w(2, total % 512);
        w(4, pages ? pages : (total + 511) / 512);
        w(6, relocs.size());
        w(8, 2);
        w(0x0A, min);
        w(0x0C, max);
        w(0x10, 0x100);
        w(0x18, 0x1C);
        // The relocation table starts at 1Ch, so one entry of four bytes ends exactly at the
        // header's 32 bytes, and more would lie over the module. The offset word alone is written,
        // and the segment word stays 0.
        img.resize(std::max<size_t>(img.size(), 0x1C + relocs.size() * 4));
        for (size_t i = 0; i < relocs.size(); i++)
            w(0x1C + i * 4, relocs[i]);
        return img;
    }
    uint16_t blocksize(uint16_t seg) {
        // A block's control paragraph stands just before its segment and holds the size in
        // paragraphs at byte 3.
        return m.mem.rd16((seg - 1) * 16u + 3);
    }
};

TEST_F(Load, AComGetsAllFreeMemoryAndItsStackAtTheTop) {
    // The block is larger than the 64 KiB that one segment reaches, so the stack starts at the
    // segment's last word, FFFEh, and not at the end of the block.
    ASSERT_EQ(load(std::vector<uint8_t>(100, 0x90)), dos::noerror);
    EXPECT_EQ(m.mem.rd16(Memory::lin(e.psp, 2)), 0xA000) << "PSP:02h the top of memory";
    EXPECT_EQ(e.psp + blocksize(e.psp), 0xA000) << "the largest block, all of it";
    EXPECT_EQ(e.sp, 0xFFFE);
    EXPECT_EQ(m.mem.rd16(Memory::lin(e.psp, 0x16)), psp) << "PSP:16h the parent";
}

TEST_F(Load, AComInASmallBlockHasItsStackAtTheBlocksEnd) {
    // Memory taken but for a block of 300h paragraphs at the end.
    uint16_t seg = 0, largest = 0;
    // FFFFh paragraphs cannot be had: the call is made for the size it leaves in largest. Taking
    // all but 300h + 1 of that leaves 300h free, the one being the control paragraph of the rest.
    dos::machine::mcballoc(m.mem, 0xFFFF, 1, seg, largest);
    ASSERT_EQ(dos::machine::mcballoc(m.mem, (uint16_t)(largest - 0x300 - 1), 1, seg, largest),
              dos::noerror);
    ASSERT_EQ(load(std::vector<uint8_t>(100, 0x90)), dos::noerror);
    uint16_t size = blocksize(e.psp);
    EXPECT_LT(size, 0x1000);
    // Below 64 KiB the stack has to start at the end of the block: 300h paragraphs, for example,
    // would give 3000h - 2 = 2FFEh.
    EXPECT_EQ(e.sp, size * 16 - 2) << "the last word of its block";
    EXPECT_EQ(m.mem.rd16(Memory::lin(e.psp, 2)), e.psp + size) << "PSP:02h its block's end";
}

TEST_F(Load, AnExeGetsUpToItsMaximum) {
    // The PSP takes 10h paragraphs and the module of 200h bytes 20h; with a maximum of 200h the
    // block has 230h. A maximum below the minimum, such as 0 with 100h, counts as the minimum.
    struct Case {
        uint16_t min, max;
        uint32_t size; // paragraphs of its block, 0 for all of memory
    } cases[] = {{0x100, 0x200, 0x10 + 0x20 + 0x200},
                 {0x100, 0x100, 0x10 + 0x20 + 0x100},
                 {0x100, 0, 0x10 + 0x20 + 0x100},
                 {0, 0xFFFF, 0}};
    for (const Case &c : cases) {
        // The memory chain is made anew for each row, so the block of the program before does not
        // limit the next one.
        dos::machine::mcbinit(m.mem);
        ASSERT_EQ(load(exe(0x200, c.min, c.max)), dos::noerror) << c.max;
        uint16_t size = blocksize(e.psp);
        if (c.size)
            EXPECT_EQ(size, c.size) << c.min << " " << c.max;
        else
            EXPECT_EQ(e.psp + size, 0xA000) << "all of memory";
        EXPECT_EQ(m.mem.rd16(Memory::lin(e.psp, 2)), e.psp + size);
    }
}

TEST_F(Load, RefusedImagesLeaveMemoryAsItWas) {
    // A relocation patches a word: at 1FFh it would reach past the 200h bytes of the module, while
    // 1FEh just fits, as the last check shows. F000h paragraphs exceed the A000h where memory for
    // programs ends. A COM has 64 KiB less the 100h of its PSP, so FF01h bytes are one too many.
    struct Case {
        const char *what;
        std::vector<uint8_t> img;
        dos::Err err;
    } cases[] = {
        {"more pages than the file", exe(0x200, 0, 0xFFFF, {}, 3), dos::badformat},
        {"a relocation on the last byte", exe(0x200, 0, 0xFFFF, {0x1FF}), dos::badformat},
        {"more than memory", exe(0x200, 0xF000, 0xFFFF), dos::nomemory},
        {"a COM over 65280 bytes", std::vector<uint8_t>(0xFF01, 0x90), dos::nomemory},
    };
    // The copy of the whole memory is compared after each refusal, so a block header or an
    // environment left behind by a load given up halfway would show.
    std::vector<uint8_t> was = ram;
    for (const Case &c : cases) {
        EXPECT_EQ(load(c.img), c.err) << c.what;
        EXPECT_TRUE(ram == was) << c.what << ": memory as it was";
    }
    EXPECT_EQ(load(exe(0x200, 0, 0xFFFF, {0x1FE})), dos::noerror)
        << "a relocation on the module's last word";
}

TEST_F(Load, OverlaysOnlyInConventionalMemoryAboveDos) {
    std::vector<uint8_t> img(0x20, 0x90);
    // The first memory block is at 0100h, so 00FFh is one paragraph too low. From 9FFFh there are
    // 10h bytes up to A000h, and the image has 20h.
    for (uint16_t seg : {0x0000, 0x0040, 0x00FF, 0x9FFF})
        EXPECT_EQ(dos::machine::overlay(m.mem, img.data(), img.size(), seg, seg), dos::badformat)
            << std::hex << seg;
    EXPECT_EQ(dos::machine::overlay(m.mem, img.data(), img.size(), 0x2000, 0x2000), dos::noerror);
}

// ---- FCB file calls ------------------------------------------------------------------------

struct Fcbs : Calls {
    // The FCB lies between the two names that name() writes, so one test can use both kinds of
    // call.
    uint32_t fcb = Memory::lin(names, 0x100);
    // An FCB at names:100h for the 11-byte name field given, drive 0; extended (with attr)
    // when ext, the FCB proper then 7 bytes on.
    void make(const char *field, bool ext = false, uint8_t attr = 0) {
        std::memset(ram.data() + fcb, 0, 0x30);
        uint32_t at = fcb;
        if (ext) {
            ram[at] = 0xFF;
            ram[at + 6] = attr;
            at += 7;
        }
        std::memcpy(ram.data() + at + 1, field, 11);
    }
    uint32_t proper() {
        // FFh where the drive number would be marks the extended form, whose ordinary part begins
        // seven bytes on.
        return ram[fcb] == 0xFF ? fcb + 7 : fcb;
    }
    uint8_t on(uint8_t ah, uint16_t cx = 0) {
        // This hides Files::on, which takes a path. FCB calls give their outcome in AL, so AL is
        // returned, and carry and the last error are not looked at.
        m.r = dos::machine::Regs{};
        m.r.ax = (uint16_t)(ah << 8);
        m.r.cx = cx;
        m.r.ds = names;
        m.r.dx = 0x100;
        EXPECT_EQ(dos::machine::int21(core), Call::served) << std::hex << (int)ah << m.why;
        return (uint8_t)m.r.ax;
    }
    void records(uint16_t size) {
        // Opening sets the record size to 128, so another size has to be put in after the open.
        m.mem.wr16(proper() + 0x0E, size);
    }
    std::string dta(size_t n) {
        return std::string(reinterpret_cast<char *>(ram.data() + m.dta), n);
    }
    void SetUp() override {
        Calls::SetUp();
        // Records pass through the DTA; at data:100h it stays clear of data:0, where read() and
        // write() keep their bytes.
        m.dta = Memory::lin(data, 0x100);
    }
};

TEST_F(Fcbs, OpenReadsRecordsSequentiallyAndAtRandom) {
    make("FILE    TXT");
    ASSERT_EQ(on(0x0F), 0);
    uint32_t f = proper();
    EXPECT_EQ(ram[f], 3) << "drive C filled in";
    EXPECT_EQ(m.mem.rd16(f + 0x0E), 128) << "records of 128 bytes";
    EXPECT_EQ(m.mem.rd16(f + 0x10), 10) << "the file's size";
    records(4);
    // With records of 4, ten bytes make two full records and a part of one: AL is 0, 0, then 3
    // with zeros filled in, then 1 with nothing read. Random record 1 is bytes 4 to 7, and record
    // 9 would start at 36, past the end.
    struct Step {
        uint8_t ah;
        uint32_t random;
        uint8_t al;
        const char *got;
    } steps[] = {
        {0x14, 0, 0, "0123"},  {0x14, 0, 0, "4567"}, {0x14, 0, 3, "89\0\0"},
        {0x14, 0, 1, nullptr}, {0x21, 1, 0, "4567"}, {0x21, 9, 1, nullptr},
    };
    for (const Step &s : steps) {
        m.mem.wr16(f + 0x21, (uint16_t)s.random);
        // The x's would show wherever a call leaves the DTA alone, so the two zeros after "89" are
        // proved to come from the read.
        std::memset(ram.data() + m.dta, 'x', 8);
        EXPECT_EQ(on(s.ah), s.al) << std::hex << (int)s.ah << " " << s.random;
        if (s.got) {
            EXPECT_EQ(dta(4), std::string(s.got, 4)) << std::hex << (int)s.ah << " " << s.random;
        }
    }
    EXPECT_EQ(ram[f + 0x20], 9) << "21h set the current record to the random one";
    // 23h leaves its result in the random record field at 21h: 10 / 4 rounded up is 3.
    EXPECT_EQ(on(0x23), 0);
    EXPECT_EQ(m.mem.rd16(f + 0x21), 3) << "23h: 10 bytes are 3 records of 4";
    ram[f + 0x20] = 2;
    on(0x24);
    EXPECT_EQ(m.mem.rd16(f + 0x21), 2) << "24h: the random record from the current one";
    // Five records of 2 cover the ten bytes in one call. CX returns the number read, and the
    // random record moves from 0 to 5.
    records(2);
    m.mem.wr16(f + 0x21, 0);
    EXPECT_EQ(on(0x27, 5), 0);
    EXPECT_EQ(m.r.cx, 5);
    EXPECT_EQ(dta(10), "0123456789");
    EXPECT_EQ(m.mem.rd16(f + 0x21), 5) << "the random record moved on";
    EXPECT_EQ(on(0x10), 0);
    make("ABSENT  TXT");
    EXPECT_EQ(on(0x0F), 0xFF);
    // The open puts the name it found in place of the pattern and sets the record size to 128
    // again, so the file's ten bytes come back as one partial record.
    make("F???????TX?");
    ASSERT_EQ(on(0x0F), 0) << "the first file that fits";
    EXPECT_EQ(std::string((const char *)ram.data() + proper() + 1, 11), "FILE    TXT");
    EXPECT_EQ(on(0x14), 3) << "a record of 128 bytes, read in part";
    EXPECT_EQ(dta(12), std::string("0123456789\0\0", 12));
    make("Q???????TXT");
    EXPECT_EQ(on(0x0F), 0xFF);
    make("SUB        ");
    EXPECT_EQ(on(0x0F), 0xFF) << "a directory is no file";
}

TEST_F(Fcbs, CreateWriteRenameDelete) {
    make("NEW     DAT");
    ASSERT_EQ(on(0x16), 0);
    // Two records of 3 make six bytes. Random record 2 starts at 2 * 3 = 6, so XYZ lands right
    // behind them.
    records(3);
    std::memcpy(ram.data() + m.dta, "abc", 3);
    EXPECT_EQ(on(0x15), 0);
    std::memcpy(ram.data() + m.dta, "def", 3);
    EXPECT_EQ(on(0x15), 0);
    EXPECT_EQ(t.read("c/Work/new.dat"), "abcdef") << "made in lower case";
    EXPECT_EQ(m.mem.rd16(proper() + 0x10), 6);
    std::memcpy(ram.data() + m.dta, "XYZ", 3);
    m.mem.wr16(proper() + 0x21, 2);
    EXPECT_EQ(on(0x22), 0);
    EXPECT_EQ(t.read("c/Work/new.dat"), "abcdefXYZ");
    // With CX 0 no record is written; the file is cut at the random record, 1 * 3 = 3 bytes.
    m.mem.wr16(proper() + 0x21, 1);
    EXPECT_EQ(on(0x28, 0), 0);
    EXPECT_EQ(t.read("c/Work/new.dat"), "abc") << "28h with CX 0 sets the size";
    // 17h: ? in the new name keeps the old name's character.
    make("NEW     DAT");
    // 17h reads the new name at 11h in the FCB. Eight ? and BAK applied to NEW.DAT give NEW.BAK.
    std::memcpy(ram.data() + fcb + 0x11, "????????BAK", 11);
    EXPECT_EQ(on(0x17), 0);
    EXPECT_TRUE(t.exists("c/Work/new.bak"));
    EXPECT_FALSE(t.exists("c/Work/new.dat"));
    EXPECT_EQ(on(0x17), 0xFF) << "nothing left to rename";
    t.write("c/Work/two.bak", "2");
    // The pattern fits new.bak and two.bak, and one call has to remove both; the next finds none
    // and gives FFh.
    make("????????BAK");
    EXPECT_EQ(on(0x13), 0);
    EXPECT_FALSE(t.exists("c/Work/new.bak"));
    EXPECT_FALSE(t.exists("c/Work/two.bak"));
    EXPECT_EQ(on(0x13), 0xFF) << "none to delete";
    make("RO      TXT");
    EXPECT_EQ(on(0x13), 0xFF) << "read-only";
    EXPECT_TRUE(t.exists("c/Work/ro.txt"));
    t.link("c/Work/tosub", t.at("c/Work/Sub"));
    make("TOSUB      ");
    EXPECT_EQ(on(0x13), 0xFF) << "a link to a directory is a directory";
    EXPECT_TRUE(t.exists("c/Work/tosub"));
}

// Whichever call writes over a host program, or moves it, leaves no program the installer
// could start: the execute bits go. A file only read, or a create refused, keeps them.
TEST_F(Fcbs, EveryCallThatWritesOrMovesAFileClearsItsExecuteBits) {
    // Files::on has to be named in full because on() of this fixture hides it. The handle is
    // closed at once, so the mode is looked at with the file closed.
    auto handle = [this](uint16_t ax) {
        Reply r = Files::on("TOOL.EXE", ax);
        if (!r.cf)
            close(r.ax);
        return !r.cf;
    };
    auto extended = [this](uint16_t bx, uint16_t dx) {
        name("TOOL.EXE");
        m.r = dos::machine::Regs{};
        m.r.ax = 0x6C00;
        m.r.bx = bx;
        m.r.dx = dx;
        m.r.ds = names;
        EXPECT_EQ(dos::machine::int21(core), Call::served);
        bool ok = !m.r.carry();
        if (ok)
            close(m.r.ax);
        return ok;
    };
    // The record calls need an open FCB, so a failed open gives -1, which no row accepts.
    auto fcbrecords = [this](uint8_t ah, uint16_t cx) { // AL of the call, -1 unopened
        make("TOOL    EXE");
        return on(0x0F) == 0 ? on(ah, cx) : -1;
    };
    // act checks the outcome that its call should have, even where that is a refusal: 5Bh must
    // fail with 50h. The row for 14h expects 3 because the file has 17 bytes and a record 128.
    struct Case {
        const char *name;
        std::function<bool()> act; // true when the call went as it should
        const char *after;         // where the file then is
        bool cleared;
    } cases[] = {
        {"3Ch create", [&] { return handle(0x3C00); }, "tool.exe", true},
        {"3Dh open to write", [&] { return handle(0x3D01); }, "tool.exe", true},
        {"3Dh open both ways", [&] { return handle(0x3D02); }, "tool.exe", true},
        {"3Dh open to read", [&] { return handle(0x3D00); }, "tool.exe", false},
        {"5Bh create new", [&] { return !handle(0x5B00) && m.r.ax == 0x50; }, "tool.exe", false},
        {"6Ch replace", [&] { return extended(0x0001, 0x12); }, "tool.exe", true},
        {"6Ch open to write", [&] { return extended(0x0001, 0x01); }, "tool.exe", true},
        {"6Ch open to read", [&] { return extended(0x0000, 0x01); }, "tool.exe", false},
        {"56h rename",
         [&] {
             name("TOOL.EXE");
             name("MOVED.EXE", 0x200);
             return !call(0x5600).cf;
         },
         "moved.exe", true},
        {"FCB 16h create",
         [&] {
             make("TOOL    EXE");
             return on(0x16) == 0;
         },
         "tool.exe", true},
        {"FCB 15h sequential write", [&] { return fcbrecords(0x15, 0) == 0; }, "tool.exe", true},
        {"FCB 22h random write", [&] { return fcbrecords(0x22, 0) == 0; }, "tool.exe", true},
        {"FCB 28h block write", [&] { return fcbrecords(0x28, 1) == 0; }, "tool.exe", true},
        {"FCB 28h size set", [&] { return fcbrecords(0x28, 0) == 0; }, "tool.exe", true},
        {"FCB 14h sequential read (in part)", [&] { return fcbrecords(0x14, 0) == 3; }, "tool.exe",
         false},
        {"FCB 17h rename",
         [&] {
             make("TOOL    EXE");
             std::memcpy(ram.data() + fcb + 0x11, "MOVED   EXE", 11);
             return on(0x17) == 0;
         },
         "moved.exe", true},
    };
    for (const Case &c : cases) {
        // The file is written anew with mode 0755 for each row and removed afterwards, so a row
        // cannot inherit cleared bits. Without its three execute bits 0755 is 0644.
        t.write("c/Work/tool.exe", "#!/bin/sh\nexit 0\n", 0755);
        EXPECT_TRUE(c.act()) << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(t.at("c/Work/" + std::string(c.after)).c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 0777, c.cleared ? 0644u : 0755u) << c.name;
        ::unlink(t.at("c/Work/" + std::string(c.after)).c_str());
    }
}

TEST_F(Fcbs, SearchGivesEightThreeNamesWithWildcards) {
    t.write("c/Work/longername.text", "invisible");
    t.write("c/Work/B.TXT", "b");
    // Where the file system keeps no user attributes, H.TXT is not made and the two rows for it
    // are skipped below.
    bool hides = userxattrs(t.at("c/Work/File.txt"));
    if (hides) {
        t.write("c/Work/H.TXT", "h");
        uint8_t hidden = 0x02;
        ASSERT_EQ(::setxattr(t.at("c/Work/H.TXT").c_str(), "user.dos.attrib", &hidden, 1, 0), 0);
    }
    // longername.text does not turn up even as TEX: a search shows the host names that fit 8.3 and
    // does not cut the others. SUB appears when an extended FCB asks for attribute 10h.
    struct Case {
        const char *field;
        bool ext;
        uint8_t attr;
        std::vector<std::string> found;
    } cases[] = {
        {"????????TXT", false, 0, {"B       TXT", "FILE    TXT", "RO      TXT"}},
        {"F???????TXT", false, 0, {"FILE    TXT"}},
        {"????????   ", false, 0, {}},
        {"????????   ", true, 0x10, {"SUB        "}},
        {"????????TEX", false, 0, {}},
        {"H???????TXT", true, 0x02, {"H       TXT"}},
        {"H???????TXT", false, 0, {}}, // hidden from a plain search
    };
    for (const Case &c : cases) {
        if (!hides && c.field[0] == 'H')
            continue; // no file could be hidden here
        make(c.field, c.ext, c.attr);
        std::vector<std::string> found;
        // 11h starts the search and 12h goes on with it until AL is no longer 0.
        for (uint8_t ah = 0x11; on(ah) == 0; ah = 0x12) {
            uint32_t d = m.dta + (c.ext ? 7 : 0);
            EXPECT_EQ(ram[d], 3) << "drive C";
            found.push_back(std::string(reinterpret_cast<char *>(ram.data() + d + 1), 11));
            if (c.ext) {
                EXPECT_EQ(ram[m.dta], 0xFF) << "an extended FCB for an extended search";
            }
            // A search that does not end stops the test here and does not loop for ever.
            ASSERT_LT(found.size(), 10u);
        }
        EXPECT_EQ(found, c.found) << c.field;
    }
    make("B       TXT");
    ASSERT_EQ(on(0x11), 0);
    // The directory entry begins after the drive byte and has its size at 1Ch.
    EXPECT_EQ(m.mem.rd16(m.dta + 1 + 0x1C), 1) << "the size in the entry";
}

TEST_F(Load, LoadWithoutRunningFillsTheBlockAndSwitchesThePsp) {
    t.write("c/Work/kid.com", std::string("\xB8\x00\x4C\xCD\x21", 5));
    m.psp = psp;
    uint32_t block = Memory::lin(data, 0);
    std::memset(ram.data() + block, 0, 0x20);
    // The parameter block has a far pointer to the command tail at 2; the tail here is a length of
    // 0 and a CR. 4B01h writes the start values back into the same block from 0Eh on: SP, SS, IP
    // and CS.
    m.mem.wr16(block + 2, 0x80); // the tail at data:80h, empty
    m.mem.wr16(block + 4, data);
    ram[block + 0x80] = 0;
    ram[block + 0x81] = '\r';
    name("KID.COM");
    m.r = dos::machine::Regs{};
    m.r.ax = 0x4B01;
    m.r.ds = names;
    m.r.es = data;
    ASSERT_EQ(dos::machine::int21(core), Call::served);
    ASSERT_FALSE(m.r.carry()) << m.r.ax;
    uint16_t child = m.psp;
    EXPECT_NE(child, psp) << "the child's PSP is the current one";
    EXPECT_EQ(m.mem.rd16(block + 0x12), 0x100) << "IP";
    EXPECT_EQ(m.mem.rd16(block + 0x14), child) << "CS";
    EXPECT_EQ(m.mem.rd16(block + 0x0E), 0xFFFE) << "SP";
    EXPECT_EQ(m.mem.rd16(block + 0x10), child) << "SS";
    EXPECT_EQ(m.mem.rd16(Memory::lin(child, 0x16)), psp) << "its parent";
    EXPECT_EQ(m.mem.rd8(Memory::lin(child, 0x100)), 0xB8) << "the image in place";
    // The parent takes its own PSP back and ends: the child, never run, goes with it.
    call(0x5000, psp);
    // The parent is current again, so 4Ch ends it and not the child, and with it the whole run:
    // core.done is set and no parent is left waiting.
    call(0x4C00);
    EXPECT_TRUE(core.done);
    EXPECT_TRUE(core.parents.empty());
    uint16_t seg = 0, largest = 0;
    dos::machine::mcballoc(m.mem, 0xFFFF, 1, seg, largest);
    // From the first block at 0100h to A000h, less one control paragraph, memory is a single free
    // block, so nothing of parent or child is left in it.
    EXPECT_EQ(largest, 0xA000 - 0x0100 - 1) << "all memory free again";
}

TEST_F(Calls, PspsAProgramMakes) {
    m.psp = psp;
    uint32_t p = Memory::lin(psp, 0);
    // These values mark the PSP so that the checks can tell what 26h copies from what it fills in:
    // 1234h at 2Ch has to be carried over, while the field at 0Ah comes from interrupt vector 22h.
    m.mem.wr16(p, 0x20CD);
    m.mem.wr16(p + 2, 0x9000);
    m.mem.wr16(p + 0x2C, 0x1234);
    m.mem.wr16(0x22 * 4, 0x5678); // INT 22h as it now is
    int h = open("FILE.TXT");
    ASSERT_GE(h, 0);
    call(0x2600, 0, 0, 0x4000);
    uint32_t n = Memory::lin(0x4000, 0);
    EXPECT_EQ(m.mem.rd16(n), 0x20CD);
    EXPECT_EQ(m.mem.rd16(n + 2), 0x9000) << "26h: the memory size of its own";
    EXPECT_EQ(m.mem.rd16(n + 0x2C), 0x1234) << "a copy";
    EXPECT_EQ(m.mem.rd16(n + 0x0A), 0x5678) << "INT 22h from the vector";
    EXPECT_EQ(m.mem.rd8(n + 0x18 + h), 0xFF) << "no handle shared with a copy";
    EXPECT_EQ(m.psp, psp) << "26h leaves the current PSP";
    m.r = dos::machine::Regs{};
    // 55h takes the child's segment in DX and its memory size in SI, a register that call() does
    // not set.
    m.r.ax = 0x5500;
    m.r.dx = 0x5000;
    m.r.si = 0x6000;
    ASSERT_EQ(dos::machine::int21(core), Call::served);
    uint32_t k = Memory::lin(0x5000, 0);
    EXPECT_EQ(m.psp, 0x5000) << "55h makes the child current";
    EXPECT_EQ(m.mem.rd16(k + 2), 0x6000) << "SI its memory size";
    EXPECT_EQ(m.mem.rd16(k + 0x16), psp) << "its parent";
    EXPECT_EQ(m.mem.rd8(k + 0x18 + h), m.mem.rd8(p + 0x18 + h)) << "the file inherited";
    EXPECT_EQ(m.mem.rd16(k + 0x36), 0x5000) << "its table its own";
    // The child holds FILE.TXT too. Its handles are closed first, or the file would stay open
    // after the parent's close() below.
    dos::machine::closehandles(m, 0x5000);
    m.psp = psp;
    close((uint16_t)h);
}

TEST_F(Calls, AuxAndPrnAreHandlesThreeAndFour) {
    EXPECT_EQ(call(0x0300).ax & 0xFF, 0x1A) << "AUX is the null device: end of file";
    Reply c = on("PRINTED.TXT", 0x3C00);
    ASSERT_FALSE(c.cf);
    // With handle 4 on the file, 05h, which sends the character in DL to PRN, lands there, while
    // 04h goes to handle 3 and leaves no trace in it.
    call(0x4600, c.ax, 4); // PRN onto a file
    call(0x0500, 0, 0, 'p');
    call(0x0400, 0, 0, 'a'); // AUX, the null device, takes it
    close(c.ax);
    close(4);
    EXPECT_EQ(t.read("c/Work/printed.txt"), "p");
}

TEST_F(Calls, BpbMadeADpb) {
    const uint8_t bpb[] = {0x00, 0x02, 4, 1, 0, 2, 0x00, 0x02, 0x40, 0x9C, 0xF8, 0x28, 0x00};
    std::memcpy(buf(0x100), bpb, sizeof bpb);
    m.r = dos::machine::Regs{};
    m.r.ax = 0x5300;
    m.r.ds = data;
    m.r.si = 0x100;
    m.r.es = data;
    m.r.bp = 0x200;
    ASSERT_EQ(dos::machine::int21(core), Call::served);
    uint32_t d = Memory::lin(data, 0x200);
    EXPECT_EQ(m.mem.rd16(d + 2), 512);
    EXPECT_EQ(m.mem.rd8(d + 4), 3) << "sectors per cluster less one";
    EXPECT_EQ(m.mem.rd8(d + 5), 2) << "the shift";
    // 1 + 2 * 40 = 81 is the root's first sector and 81 + 32 = 113 the first of the data. (40000 -
    // 113) / 4 gives 9971 whole clusters; they are numbered from 2, so the highest is 9972.
    EXPECT_EQ(m.mem.rd16(d + 0x11), 1 + 2 * 0x28) << "the root after the FATs";
    EXPECT_EQ(m.mem.rd16(d + 0x0B), 1 + 2 * 0x28 + 32) << "the data after the root";
    EXPECT_EQ(m.mem.rd16(d + 0x0D), (40000 - 113) / 4 + 1);
    EXPECT_EQ(m.mem.rd8(d + 0x17), 0xF8);
}

// ---- Behaviours at their edges ---------------------------------------------------------------

TEST_F(Find, NamesAsDosSeesThem) {
    t.write("c/Work/Sub/\x8e\xa1\xe0.txt", "cyr"); // bytes from 80h up are name bytes
    t.write("c/Work/Sub/dotted.", "d");            // no 8.3 name ends in a dot
    t.write("c/Work/Sub/Twin.txt", "abc");         // two spellings of one DOS name:
    t.write("c/Work/Sub/TWIN.TXT", "abcde");       // find and open take the same one
    std::vector<std::string> found = all("SUB\\*.*", 0);
    EXPECT_EQ(found, (std::vector<std::string>{"TWIN.TXT", "\x8e\xa1\xe0.TXT"}));
    ASSERT_FALSE(on("SUB\\TWIN.TXT", 0x4E00).cf);
    // The two spellings differ in size, 3 and 5 bytes, so equal sizes prove that find and open
    // chose the same file. Which of the two it is stays open here.
    uint32_t size = m.mem.rd16(m.dta + 0x1A);
    int h = open("SUB\\twin.txt", 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(read((uint16_t)h, 64).size(), size) << "find's entry is the file open gives";
    close((uint16_t)h);
}

TEST_F(Find, ANinthSearchGivesUpTheOldest) {
    for (int i = 0; i < 3; i++)
        t.write("c/Work/Sub/f" + std::to_string(i) + ".txt", "x");
    uint32_t dtas[9];
    for (int i = 0; i < 9; i++) {
        // The DTAs stand 40h apart, more than the 2Bh bytes that a search fills, so none
        // overwrites another.
        dtas[i] = Memory::lin(data, (uint16_t)(0x400 + i * 0x40));
        m.dta = dtas[i];
        ASSERT_FALSE(on("SUB\\F*.TXT", 0x4E00).cf) << i;
    }
    // Eight searches can be continued, and starting the ninth gave up the one begun first. The
    // loop goes from the newest back, and i = 0 alone fails.
    for (int i = 8; i >= 0; i--) {
        m.dta = dtas[i];
        Reply r = call(0x4F00);
        EXPECT_EQ(r.cf, i == 0) << "search " << i << (i ? " goes on" : " was given up");
    }
}

TEST_F(Find, IndexesAboveSixtyFiveThousandHoldTheirHighWord) {
    char n[32];
    // The numbers 65500 to 65599 lie on both sides of 65536, so a position kept in 16 bits would
    // wrap in the middle of the hundred names.
    for (int i = 0; i < 65600; i++) {
        std::snprintf(n, sizeof n, "c/Work/Sub/f%05d", i);
        int fd = ::open(t.at(n).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    std::vector<std::string> found;
    // The limit of 200 stops a search that has wrapped and begun again.
    for (Reply r = on("SUB\\F655??", 0x4E00); !r.cf && found.size() < 200; r = call(0x4F00))
        found.push_back(reinterpret_cast<const char *>(ram.data() + m.dta + 0x1E));
    ASSERT_EQ(found.size(), 100u) << "each of F65500-F65599 once";
    EXPECT_EQ(found.front(), "F65500");
    EXPECT_EQ(found.back(), "F65599");
}

TEST_F(Files, HandleCountStopsAtAnOpenHandle) {
    dos::machine::mcbinit(m.mem);
    ASSERT_FALSE(call(0x6700, 40).cf);
    int h = -1;
    // 21 opens take 5 to 25, and closing 5 to 24 leaves 25 as the highest one open. A count of 25
    // would end at handle 24 and lose it, while 26 just includes it.
    for (int i = 0; i < 21; i++)
        h = open("FILE.TXT", 0);
    ASSERT_EQ(h, 25);
    for (uint16_t k = 5; k < 25; k++)
        close(k);
    EXPECT_EQ(call(0x6700, 25).ax, 4) << "handle 25 is open";
    EXPECT_FALSE(call(0x6700, 26).cf);
    close(25);
}

TEST_F(Files, CurrentDirectoryOfSixtyThreeCharacters) {
    // Six levels are 54 characters with the first backslash and 53 as DOS counts them, which
    // leaves ten: a backslash and nine more.
    std::string path;
    for (int i = 0; i < 6; i++) {
        path += "\\DEEPNAME";
        ASSERT_FALSE(on(path, 0x3900).cf);
    }
    ASSERT_FALSE(on(path + "\\ABCDEF.GH", 0x3900).cf) << "53 + 1 + 9 = 63";
    EXPECT_EQ(on(path + "\\ABCDEF.GHI", 0x3900).ax, 3) << "64 would not fit 47h's buffer";
    ASSERT_FALSE(on(path + "\\ABCDEF.GH", 0x3B00).cf);
    std::string dir = cwd();
    EXPECT_EQ(dir.size(), 63u);
    EXPECT_EQ(dir.substr(dir.size() - 10), "\\ABCDEF.GH");
}

TEST_F(Calls, AFailedResizeLeavesTheBlockAsItWas) {
    // The third block stands behind b and is kept, so a can grow no further than over b: 100h + 1
    // + 100h = 201h, the one being b's control paragraph.
    uint16_t a = call(0x4800, 0x100).ax, b = call(0x4800, 0x100).ax;
    call(0x4800, 0x100);
    m.r = dos::machine::Regs{};
    m.r.ax = 0x4900;
    m.r.es = b;
    ASSERT_EQ(dos::machine::int21(core), Call::served);
    m.r = dos::machine::Regs{};
    m.r.ax = 0x4A00;
    m.r.es = a;
    m.r.bx = 0x400;
    ASSERT_EQ(dos::machine::int21(core), Call::served);
    EXPECT_TRUE(m.r.carry());
    EXPECT_EQ(m.r.bx, 0x100 + 1 + 0x100) << "the most it could have";
    EXPECT_EQ(m.mem.rd16((a - 1) * 16u + 3), 0x100) << "its size as it was";
    // A resize that joined b to a before it failed would have lost b as a block of its own; the
    // new allocation lands there, so it is still free.
    EXPECT_EQ(call(0x4800, 0x100).ax, b) << "the block after it free again";
}

TEST_F(Calls, ChildStatusIsGivenOnce) {
    // The status is put in directly, as if a child had ended. 4Dh has to clear it when it hands it
    // out.
    core.childstatus = 0x0203;
    EXPECT_EQ(call(0x4D00).ax, 0x0203);
    EXPECT_EQ(call(0x4D00).ax, 0) << "a second 4Dh finds nothing";
}

TEST_F(Load, ExecErrorsAsDosGivesThem) {
    t.write("c/Work/kid.com", std::string("\xB8\x00\x4C\xCD\x21", 5));
    m.psp = psp;
    uint32_t block = Memory::lin(data, 0);
    std::memset(ram.data() + block, 0, 0x20);
    m.mem.wr16(block + 2, 0x80);
    m.mem.wr16(block + 4, data);
    ram[block + 0x81] = '\r';
    // The path is at names:0 and the parameter block at data:0, ES:BX with BX 0. Each exec here is
    // meant to fail, so carry is expected and the code returned.
    auto exec = [&](const char *path) {
        name(path);
        m.r = dos::machine::Regs{};
        m.r.ax = 0x4B00;
        m.r.ds = names;
        m.r.es = data;
        EXPECT_EQ(dos::machine::int21(core), Call::served) << path;
        EXPECT_TRUE(m.r.carry()) << path;
        return m.r.ax;
    };
    EXPECT_EQ(exec("NODIR\\KID.COM"), 3) << "a directory that is not there";
    EXPECT_EQ(exec("ABSENT.COM"), 2);
    uint16_t seg = 0, largest = 0;
    // The first call fails and leaves the largest size, the second takes that block. KID.COM is
    // there, so the 8 below comes from the lack of memory.
    dos::machine::mcballoc(m.mem, 0xFFFF, psp, seg, largest);
    dos::machine::mcballoc(m.mem, largest, psp, seg, largest);
    EXPECT_EQ(exec("KID.COM"), 8) << "no memory left";
    // An exec that fails must not leave an entry in parents, as if a program were waiting for its
    // child.
    EXPECT_EQ(core.parents.size(), 0u);
}
