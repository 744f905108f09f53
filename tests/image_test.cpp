// Disks on floppy images made by mkfs.fat and mtools: the FAT reader against what mtools put
// there and reports, damaged images refused or read as far as they are sound, and the
// installer with the package's programs on an image, which it never changes.

#include "files/fat.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using dos::host::Fat;
using dos::host::FatDir;
using dos::host::FatEntry;

// Runs a tool of dosfstools or mtools in t; the test fails when it does.
void tool(const fx::Tree &t, const std::vector<std::string> &argv) {
    // A failed ASSERT here returns from this helper alone, so the caller runs on with an image
    // that may be incomplete.
    fx::Child c = fx::spawn(argv, t.dir, {"MTOOLS_SKIP_CHECK=1"});
    ASSERT_EQ(c.status, 0) << argv[0] << ": " << c.err;
}

// The multiplier 7 repeats its low byte every 256 steps, and i / 251 shifts that pattern as it
// goes. Bytes 512 apart therefore differ within the 5000 used here, and a sector read from the
// wrong place shows up in a comparison.
std::string bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)(i * 7 + i / 251);
    return s;
}

// An image of kib KiB labelled TAVRINK with A.TXT, the directory SUB holding BIG.BIN (many
// clusters) and the hidden system file HID.SYS, in that order on the disk.
std::string floppy(const fx::Tree &t, const std::string &name, int kib) {
    // mkfs.fat -C creates the image itself, so name must be new in t. The order of the copies
    // fixes the order of the root's entries and, on a fresh disk, which clusters each file gets;
    // the tests below count on both.
    std::string img = t.at(name);
    t.write("a.txt", "hello\r\n");
    t.write("big.bin", bytes(5000));
    tool(t, {"mkfs.fat", "-C", "-n", "TAVRINK", img, std::to_string(kib)});
    tool(t, {"mcopy", "-i", img, t.at("a.txt"), "::A.TXT"});
    tool(t, {"mmd", "-i", img, "::SUB"});
    tool(t, {"mcopy", "-i", img, t.at("big.bin"), "::SUB/BIG.BIN"});
    tool(t, {"mcopy", "-i", img, t.at("a.txt"), "::HID.SYS"});
    tool(t, {"mattrib", "-i", img, "+h", "+s", "::HID.SYS"});
    return img;
}

std::shared_ptr<const Fat> opened(const std::string &file, std::string &why) {
    std::string s = fx::Tree::slurp(file);
    return Fat::open(std::vector<uint8_t>(s.begin(), s.end()), why);
}

// A listing that reports failure fails the test, but the entries gathered so far are still
// returned.
std::vector<FatEntry> listed(const Fat &fat, const FatDir &dir) {
    std::vector<FatEntry> out;
    EXPECT_TRUE(fat.list(dir, out));
    return out;
}

// A file read whole through its chain, 700 bytes at a time; "<fault>" when a read failed.
std::string contents(const Fat &fat, const FatEntry &e) {
    std::vector<uint32_t> chain;
    fat.chain(e.cluster, e.size, chain);
    std::string out;
    uint8_t buf[700];
    // The offset is the length gathered so far, so each read goes on where the last one stopped.
    // As 700 is no multiple of 512, reads start inside sectors and run across their borders; 5000
    // bytes take seven full reads and one of 100.
    for (long n; (n = fat.read(chain, e.size, out.size(), buf, sizeof buf)) != 0;) {
        if (n < 0)
            return out + "<fault>";
        out.append(reinterpret_cast<char *>(buf), (size_t)n);
    }
    return out;
}

// What mdir says is free, in bytes.
uint64_t mtoolsfree(const fx::Tree &t, const std::string &img) {
    fx::Child c = fx::spawn({"mdir", "-i", img, "::"}, t.dir, {"MTOOLS_SKIP_CHECK=1"});
    // mdir groups the digits of its total with blanks, so the 16 characters before the words are
    // taken and everything but digits is dropped. The last match is the one wanted, as a file name
    // could come earlier in the output.
    std::string last = c.out.substr(c.out.rfind("bytes free") - 16, 16), digits;
    for (char ch : last)
        if (ch >= '0' && ch <= '9')
            digits += ch;
    return std::stoull(digits);
}

TEST(FatReader, ReadsWhatMtoolsWrote) {
    // The sizes give different cluster sizes, FAT lengths and root lengths, so nothing in the
    // reader can rest on the layout of one format.
    for (int kib : {360, 720, 1200, 1440, 2880, 8192}) {
        SCOPED_TRACE(kib);
        fx::Tree t;
        std::string img = floppy(t, "disk.img", kib);
        std::string why;
        auto fat = opened(img, why);
        ASSERT_TRUE(fat) << why;
        FatEntry label;
        ASSERT_TRUE(fat->label(label));
        EXPECT_EQ(label.name, "TAVRINK");
        std::vector<std::string> names;
        std::vector<FatEntry> root = listed(*fat, FatDir{});
        for (auto &e : root)
            names.push_back(e.name);
        // The volume label is an entry of the root like the others and comes first, since mkfs.fat
        // writes it before mtools adds anything. The indexes into root below rely on this order.
        EXPECT_EQ(names, (std::vector<std::string>{"TAVRINK", "A.TXT", "SUB", "HID.SYS"}));
        // Of the six attribute bits only archive is set, which mcopy gives to a new file.
        EXPECT_EQ(root[1].attr & 0x3F, 0x20);
        EXPECT_EQ(root[2].attr & 0x10, 0x10);
        // The mask leaves out the archive bit: hidden (0x02) and system (0x04) must be set,
        // read-only (0x01) clear.
        EXPECT_EQ(root[3].attr & 0x07, 0x06);
        EXPECT_EQ(contents(*fat, root[1]), "hello\r\n");
        std::vector<FatEntry> sub = listed(*fat, Fat::into(root[2]));
        ASSERT_EQ(sub.size(), 3u);
        EXPECT_EQ(sub[0].name, ".");
        EXPECT_EQ(sub[1].name, "..");
        EXPECT_EQ(contents(*fat, sub[2]), bytes(5000));
        uint64_t cluster = (uint64_t)fat->clustersectors() * fat->sectorsize();
        EXPECT_EQ(fat->freeclusters() * cluster, mtoolsfree(t, img));
        std::vector<uint8_t> boot(fat->sectorsize());
        ASSERT_TRUE(fat->sectors(0, 1, boot.data()));
        EXPECT_EQ(boot[510], 0x55);
        // Sectors count from 0, so the total is the number just past the last one.
        EXPECT_FALSE(fat->sectors(fat->totalsectors(), 1, boot.data()));
    }
}

// A 1.44 MiB image: boot sector 0, FATs at sectors 1 and 10, root at 19, data at 33 (cluster
// 2); A.TXT has cluster 2, SUB 3, BIG.BIN 4 to 13.

void putfat12(std::string &img, size_t fat, uint32_t cluster, uint16_t value) {
    // Two 12-bit entries share three bytes, so an entry starts at one and a half times its number,
    // rounded down: cluster 8 at byte 12, cluster 5 at byte 7.
    size_t at = fat + cluster + cluster / 2;
    uint16_t v = (uint16_t)((uint8_t)img[at] | (uint8_t)img[at + 1] << 8);
    // An odd entry fills the upper 12 bits of the word, an even one the lower 12; the other four
    // bits belong to the neighbour and are kept. With 8 leading to 9 and 9 to 10, the word for
    // cluster 8 is A009, and setting it to 5 gives A005. The value must fit in 12 bits, or an even
    // entry would spill into its neighbour.
    v = cluster & 1 ? (uint16_t)((v & 0x000F) | value << 4) : (uint16_t)((v & 0xF000) | value);
    img[at] = (char)v;
    img[at + 1] = (char)(v >> 8);
}

TEST(FatReader, DamagedImagesAreRefusedOrReadAsFarAsSound) {
    fx::Tree t;
    std::string good = fx::Tree::slurp(floppy(t, "good.img", 1440));
    // Both copies of the FAT get the same damage, so the reader cannot fall back on a sound second
    // one. The image is passed by value, which leaves good as it was for the next case.
    auto both = [&](std::string img, uint32_t c, uint16_t v) {
        putfat12(img, 512, c, v);
        putfat12(img, 512 * 10, c, v);
        return img;
    };
    struct Case {
        const char *what;
        std::string img;
        bool refused;
        bool bigwhole; // BIG.BIN still reads whole
        bool subsound; // SUB lists whole
    };
    // The first four copies each spoil one boot sector field: bytes per sector at 0x0B, sectors
    // per cluster at 0x0D, sectors per FAT at 0x16, the media byte at 0x15.
    std::string zero = good, spc = good, huge = good, media = good, secondfat = good;
    zero[0x0B] = zero[0x0C] = 0;
    spc[0x0D] = 3;
    huge[0x16] = huge[0x17] = 0; // no sectors of FAT
    media[0x15] = 0x12;
    secondfat[512] = 0; // the first FAT's media byte gone: the second copy is read
    // Cluster 6 lies in BIG.BIN's chain, so the file reads whole only if the second copy is used.
    putfat12(secondfat, 512, 6, 0);
    std::string subloop = good;
    // SUB's only cluster (3) leads to itself, and its end mark is gone: a directory that loops.
    for (size_t i = 0; i < 512; i += 32)
        if (subloop[33 * 512 + 512 + i] == 0)
            subloop[33 * 512 + 512 + i] = 'X';
    // Changing the first FAT alone would leave the two copies at odds; with both changed, the loop
    // is there whichever is read.
    putfat12(subloop, 512, 3, 3);
    putfat12(subloop, 5120, 3, 3);
    const Case cases[] = {
        {"sound", good, false, true, true},
        {"zero bytes per sector", zero, true, false, false},
        {"sectors per cluster not a power of two", spc, true, false, false},
        {"no sectors of FAT", huge, true, false, false},
        {"no media byte", media, true, false, false},
        {"short of its FAT", good.substr(0, 3000), true, false, false},
        {"first FAT damaged, second sound", secondfat, false, true, true},
        {"chain loops", both(good, 8, 5), false, false, true},
        {"chain leaves the disk", both(good, 8, 0xFF0), false, false, true},
        {"chain meets a free cluster", both(good, 8, 0), false, false, true},
        {"chain meets a bad cluster", both(good, 8, 0xFF7), false, false, true},
        {"data cut short", good.substr(0, 33 * 512 + 6 * 512), false, false, true},
        {"directory loops", subloop, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        auto fat = Fat::open(std::vector<uint8_t>(c.img.begin(), c.img.end()), why);
        EXPECT_EQ(!fat, c.refused) << why;
        if (!fat)
            continue;
        std::vector<FatEntry> root, sub;
        // The result is not checked, as only the first three entries matter: root[2] is SUB.
        fat->list(FatDir{}, root);
        ASSERT_GE(root.size(), 3u);
        bool whole = fat->list(Fat::into(root[2]), sub);
        EXPECT_EQ(whole, c.subsound);
        FatEntry big;
        for (auto &e : sub)
            if (e.name == "BIG.BIN")
                big = e;
        // BIG.BIN is read only where SUB lists whole, so bigwhole has no effect in the other
        // cases.
        if (c.subsound) {
            ASSERT_EQ(big.name, "BIG.BIN");
            std::string got = contents(*fat, big);
            if (c.bigwhole)
                EXPECT_EQ(got, bytes(5000));
            else
                EXPECT_EQ(got.substr(got.size() - 7), "<fault>");
            // The 7 is the length of the fault mark. A looping chain must not yield more data than
            // the entry's size.
            EXPECT_LE(got.size(), 5000u + 7);
        }
    }
}

// The installer with disk A on an image made here, its distribution in A:\INST, and D a
// directory disk, answered with d.
struct FromImage : fx::Tree {
    // The base is built before this member, so at() can already be used here.
    std::string img = at("disk1.img");
    FromImage(const std::string &unpacker) {
        mkdir("d");
        write("zedezur.exe", fx::Tree::slurp(unpacker));
        // A floppy's size, or more for a host build that a sanitizer has made large.
        size_t kib = std::max<size_t>(1440, fx::Tree::slurp(unpacker).size() / 1024 + 256);
        // The 256 KiB added to a large program leave room for the FATs and directories: one of 4
        // MiB gets an image of 4352 KiB.
        tool(*this, {"mkfs.fat", "-C", "-n", "TAVRINK", img, std::to_string(kib)});
        tool(*this, {"mmd", "-i", img, "::INST"});
        tool(*this, {"mcopy", "-i", img, at("zedezur.exe"), "::INST/ZEDEZUR.EXE"});
        struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, img.c_str(), old, 0);
    }
    // env is a copy, so the additions do not reach the caller's list.
    fx::Result install(const std::string &answer, std::vector<std::string> env) const {
        env.push_back("DOSSPEAKER=none");
        env.push_back("PATH=/usr/bin:/bin");
        return fx::run(dir, answer, env);
    }
    std::vector<std::string> installed() const {
        return list("d/tavrink1");
    }
};

// The struct starts zeroed, so a failed stat gives 0, which does not match the time the tests
// expect.
time_t mtime(const std::string &path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

// Comparing the bytes finds changed contents; the old modification time also finds a write that
// put the same bytes back.
TEST(InstallFromImage, InstallsAsFromADirectoryAndLeavesTheImage) {
    FromImage t(ZEDEZUR_DOS_EXE);
    std::string before = fx::Tree::slurp(t.img);
    std::string drives = "DOSDRIVES=A=" + t.img + ";D=" + t.at("d");
    fx::Result r = t.install("d\n", {drives, "DOSCWD=A:\\INST"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(t.installed(), (std::vector<std::string>{"kelm0.bi4", "put-kelm.bi4", "readme.txt"}));
    EXPECT_EQ(fx::Tree::slurp(t.img), before);
    EXPECT_EQ(mtime(t.img), 1000000000);
}

// The second image has no INST, so the installer can start only if the first one listed is in the
// drive.
TEST(InstallFromImage, WithASecondImageForTheSameDrive) {
    FromImage t(ZEDEZUR_DOS_EXE);
    std::string two = t.at("disk2.img");
    tool(t, {"mkfs.fat", "-C", "-n", "DISK2", two, "720"});
    std::string drives = "DOSDRIVES=A=" + t.img + ";A=" + two + ";D=" + t.at("d");
    fx::Result r = t.install("d\n", {drives, "DOSCWD=A:\\INST"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(t.installed(), (std::vector<std::string>{"kelm0.bi4", "put-kelm.bi4", "readme.txt"}));
}

// Neither DOSCWD nor a drive list is given: the drives, the current drive and its directory must
// all come from the configuration. The iso line names a further drive and must not stop the run.
TEST(InstallFromImage, FromADosboxConfigurationsImgmountAndAutoexecLines) {
    FromImage t(ZEDEZUR_DOS_EXE);
    t.write("dosbox.conf", "[autoexec]\nimgmount a disk1.img -t floppy\nmount d d\n"
                           "imgmount e disk1.img -t iso\na:\ncd \\inst\n");
    fx::Result r = t.install("d\n", {"DOSDRIVES=@dosbox.conf"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(t.installed(), (std::vector<std::string>{"kelm0.bi4", "put-kelm.bi4", "readme.txt"}));
}

// The image is both source and target here, and no other drive is given.
TEST(InstallFromImage, OntoTheImageItselfIsRefusedAndChangesNothing) {
    FromImage t(ZEDEZUR_DOS_EXE);
    std::string before = fx::Tree::slurp(t.img);
    fx::Result r = t.install("a\n", {"DOSDRIVES=A=" + t.img, "DOSCWD=A:\\INST"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("zedezur: TAVRINK1: Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(fx::Tree::slurp(t.img), before);
    EXPECT_EQ(mtime(t.img), 1000000000);
}

// The refusal must come before anything is made on D, hence the check that the target directory is
// absent.
TEST(InstallFromImage, AHostProgramOnAnImageCannotBeStarted) {
    FromImage t(ZEDEZUR_EXE);
    fx::Result r =
        t.install("d\n", {"DOSDRIVES=A=" + t.img + ";D=" + t.at("d"), "DOSCWD=A:\\INST"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_FALSE(t.exists("d/tavrink1"));
}

// Mistakes in the settings end with status 2 exactly, where the refusals above need only be
// nonzero. Two images may share a drive, but an image and a directory may not, and the 300-byte
// file is shorter than one 512-byte sector.
TEST(InstallFromImage, SetupErrors) {
    FromImage t(ZEDEZUR_DOS_EXE);
    t.write("short.img", std::string(300, 'x'));
    std::string a = "DOSDRIVES=A=" + t.img;
    struct Case {
        std::vector<std::string> env;
        const char *says;
    } cases[] = {
        {{a, "DOSCWD=A:\\NONE"}, "DOSCWD: 'A:\\NONE' is no directory"},
        {{a, "DOSCWD=INST"}, "DOSCWD: 'INST'"},
        {{a}, "lies on no disk"},
        {{a + ";A=" + t.at("d"), "DOSCWD=A:\\INST"}, "disk A is given twice"},
        {{"DOSDRIVES=A=" + t.at("short.img"), "DOSCWD=A:\\"}, "short.img is shorter than"},
    };
    for (const Case &c : cases) {
        fx::Result r = t.install("d\n", c.env);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

} // namespace
