// A DOS program's disk services on floppy images made by mkfs.fat and mtools: INT 13h's CHS
// reads and drive parameters, INT 25h/26h, and the swap to a drive's next image by Ctrl-F4
// typed in a real terminal or by SIGUSR1, with a file opened before it still read from the
// old image (tests/dos/dsk_img.asm).

#include "files/fat.h"
#include "fixture.h"
#include "support/dosprog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

void tool(const fx::Tree &t, const std::vector<std::string> &argv) {
    fx::Child c = fx::spawn(argv, t.dir, {"MTOOLS_SKIP_CHECK=1"});
    ASSERT_EQ(c.status, 0) << argv[0] << ": " << c.err;
}

// Disk 1 (1.44M, DISK1) holds ZED.TXT, A.TXT and MID in that order on the disk, disk 2
// (720K, DISK2) A.TXT and TWO.TXT; both A.TXTs say which disk they are on.
struct Disks : fx::Tree {
    std::string one = at("one.img"), two = at("two.img");
    Disks(int kib = 1440) {
        write("first", "first\r\n");
        write("second", "second\r\n");
        tool(*this, {"mkfs.fat", "-C", "-n", "DISK1", one, std::to_string(kib)});
        tool(*this, {"mcopy", "-i", one, at("first"), "::ZED.TXT"});
        tool(*this, {"mcopy", "-i", one, at("first"), "::A.TXT"});
        tool(*this, {"mmd", "-i", one, "::MID"});
        tool(*this, {"mkfs.fat", "-C", "-n", "DISK2", two, "720"});
        tool(*this, {"mcopy", "-i", two, at("second"), "::A.TXT"});
        tool(*this, {"mcopy", "-i", two, at("first"), "::TWO.TXT"});
    }
    // dosrun args with the test programs' disk C and drives.
    dp::Run run(const std::string &drives, const std::vector<std::string> &args) const {
        dp::Run r{args};
        r.env[0] = "DOSDRIVES=C=" + dp::programs + ";" + drives;
        return r;
    }
};

// The clusters of an image as 36h gives them in DX, in hex.
std::string clusters(const std::string &img) {
    std::string s = fx::Tree::slurp(img), why;
    auto fat = dos::host::Fat::open(std::vector<uint8_t>(s.begin(), s.end()), why);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", fat ? fat->clustercount() : 0);
    return hex;
}

TEST(ImageBios, Int13hAnd25hReadTheImagesSectorsWithinBounds) {
    Disks t;
    dp::Ran r = dp::run(t.run("A=" + t.one, {"dsk_img.com", "b"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "0000 0000 0004 4F12 0101 12\r\n" // 08h: 1.44M, 80x2x18, one drive
                     "0000 02\r\n"                     // 15h: a floppy with change line
                     "0000 00\r\n"                     // 16h: not changed
                     "0000 00\r\n"                     // 02h: the boot sector
                     "55AA\r\n"
                     "0000 00\r\n" // 02h: head 1 sector 2, the root's label
                     "4449534B31202020202020\r\n"
                     "0001 04\r\n"         // sector 19 of 18
                     "0001 04\r\n"         // cylinder 80 of 80
                     "0001 01\r\n"         // no sectors
                     "0001 09\r\n"         // off the end of memory
                     "0001 03\r\n"         // 03h: write-protected
                     "0001 03\r\n"         // 01h: the last status
                     "0001 80\r\n"         // drive 02h: no image, no answer
                     "0000 0000 0002 \r\n" // 25h: read, the flags left on the stack
                     "55AA\r\n"
                     "0000 4449534B31202020202020\r\n" // 25h through a packet
                     "0001 0408 0002 \r\n"             // beyond the image: not found
                     "0001 0300 0002 \r\n"             // 26h: write-protected
                     "0001 8002 0002 \r\n"             // C:, a host directory: not ready
                     "0023 \r\n");                     // one floppy drive
}

TEST(ImageBios, DriveParametersFollowTheBootSector) {
    struct Case {
        int kib;
        const char *params; // 08h: AX BX CX DX, INT 1Eh's table's sectors a track
    } cases[] = {
        {360, "0000 0000 0001 2709 0101 12"},  {720, "0000 0000 0003 4F09 0101 12"},
        {1200, "0000 0000 0002 4F0F 0101 12"}, {1440, "0000 0000 0004 4F12 0101 12"},
        {2880, "0000 0000 0006 4F24 0101 12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kib);
        Disks t(c.kib);
        dp::Ran r = dp::run(t.run("A=" + t.one, {"dsk_img.com", "b"}));
        EXPECT_EQ(r.err.substr(0, r.err.find('\r')), c.params);
    }
    Disks t;
    dp::Ran r = dp::run(t.run("A=" + t.one + ";B=" + t.two, {"dsk_img.com", "b"}));
    EXPECT_EQ(r.err.substr(0, r.err.find('\r')), "0000 0000 0004 4F12 0102 12");
    EXPECT_NE(r.err.find("\r\n0063 \r\n"), std::string::npos) << r.err; // two floppy drives
    r = dp::run(t.run("A=" + t.dir, {"dsk_img.com", "b"}));
    EXPECT_EQ(r.err.substr(0, 9), "0001 8000") << r.err; // a directory: the drive does not answer
}

// The rows dsk_img s shows: the root before, the media change, the key, the root after, the
// file opened before, the media change twice, the clusters.
std::vector<std::string> swapped(const std::string &waited, const std::string &after,
                                 const std::string &change, const std::string &clusters) {
    return {"ZED.TXT A.TXT MID", "0000 00", waited, after, "first", change, "0000 00", clusters};
}

std::vector<std::string> rows(const term::Screen &s, int n) {
    std::vector<std::string> out;
    for (int r = 1; r <= n; r++)
        out.push_back(s.text(r));
    return out;
}

TEST(ImageSwap, CtrlF4InTheTerminalInsertsTheNextImage) {
    Disks t;
    std::string one = "ZED.TXT A.TXT MID", two = "A.TXT TWO.TXT";
    struct Case {
        const char *name, *keys;
        std::vector<std::string> want;
    } cases[] = {
        {"xterm's Ctrl-F4", "\x1b[1;5S", swapped("2D78", two, "0001 06", clusters(t.two))},
        {"rxvt's Ctrl-F4", "\x1b[14^", swapped("2D78", two, "0001 06", clusters(t.two))},
        {"twice: round to the first", "\x1b[1;5S\x1b[14^",
         swapped("2D78", one, "0001 06", clusters(t.one))},
        {"Ctrl-F3 is F3", "\x1b[1;5R", swapped("3D00", one, "0000 00", clusters(t.one))},
        {"F4 is a key", "\x1bOS", swapped("3E00", one, "0000 00", clusters(t.one))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dp::Run run = t.run("A=" + t.one + ";A=" + t.two, {"dsk_img.com", "s"});
        run.in = dp::In::terminal;
        auto s = dp::pty(run);
        ASSERT_TRUE(dp::keysheld(*s));
        s->type(c.keys);
        s->type("x");
        EXPECT_EQ(dp::exitcode(*s), 0);
        s->caughtup();
        EXPECT_EQ(rows(s->screen, 8), c.want);
    }
}

TEST(ImageSwap, Sigusr1InsertsTheNextImageWithoutATerminal) {
    Disks t;
    bool sent = false;
    dp::Run run = t.run("A=" + t.one + ";A=" + t.two, {"dsk_img.com", "w"});
    run.onerr = [&](pid_t pid, const std::string &err) {
        if (!sent && err.find("0000 00\r\n") != std::string::npos) {
            ::kill(pid, SIGUSR1);
            sent = true;
        }
    };
    dp::Ran r = dp::run(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "ZED.TXT A.TXT MID \r\n0000 00\r\n0001 06\r\nA.TXT TWO.TXT \r\nfirst\r\n"
                     "0000 00\r\n0000 00\r\n" +
                         clusters(t.two) + " \r\n");
}

} // namespace
