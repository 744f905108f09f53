// A FAT12 or FAT16 file system in the bytes of a disk image, read only (internal to the
// platform). Nothing on the image is trusted before it is checked: the boot sector's
// parameters must describe a disk that fits together, a cluster chain ends where it leaves
// the disk, loops or meets a free or bad cluster, and what lies past the image's end reads
// as missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dos::host {

// One directory entry as stored: its 8.3 name ("NAME.EXT", blanks dropped), attributes,
// packed DOS time and date, size and first cluster.
struct FatEntry {
    std::string name;
    uint8_t attr = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
    uint32_t cluster = 0;
    bool dir() const {
        return attr & 0x10;
    }
};

// A directory: the root (its fixed area) or a subdirectory's first cluster.
struct FatDir {
    bool root = true;
    uint32_t cluster = 0;
};

class Fat {
  public:
    // The file system of image, or nullptr with why set when its boot sector describes none.
    static std::shared_ptr<const Fat> open(std::vector<uint8_t> image, std::string &why);

    // The entries of dir in their order on the disk, up to its end mark: files,
    // directories ("." and ".." included) and volume labels; deleted entries, long-name
    // pieces and names that no DOS path can spell are left out. false when the directory
    // could be read only in part (a broken chain): entries holds what was sound.
    bool list(const FatDir &dir, std::vector<FatEntry> &entries) const;
    // The directory a directory entry leads to ("..", cluster 0, leads to the root).
    static FatDir into(const FatEntry &e);
    // The volume label of the root, or false when it has none.
    bool label(FatEntry &out) const;

    // The clusters of a file in their order, as far as the chain is sound and no further
    // than size needs; false when the chain ended before that.
    bool chain(uint32_t first, uint32_t size, std::vector<uint32_t> &out) const;
    // Reads n bytes of a file from offset through its chain: the count read (short at the
    // file's end), or -1 when a byte it should hold lies beyond the sound chain or image.
    long read(const std::vector<uint32_t> &clusters, uint32_t size, uint64_t offset, uint8_t *buf,
              size_t n) const;

    // n sectors from sector lba into out (n * bytes() of them); false when any lies beyond
    // the image.
    bool sectors(uint32_t lba, uint32_t n, uint8_t *out) const;

    uint16_t sectorsize() const {
        return bps;
    }
    uint8_t clustersectors() const {
        return spc;
    }
    uint32_t clustercount() const {
        return clusters;
    }
    uint32_t freeclusters() const;
    uint32_t totalsectors() const {
        return total;
    }
    uint16_t tracksectors() const {
        return spt;
    }
    uint16_t sides() const {
        return heads;
    }
    uint8_t media() const {
        return mediabyte;
    }

  private:
    std::vector<uint8_t> bytes;
    uint16_t bps = 512, spt = 0, heads = 0, rootentries = 0;
    uint8_t spc = 1, mediabyte = 0;
    uint32_t total = 0, fatstart = 0, rootstart = 0, datastart = 0, clusters = 0;
    bool fat16 = false;

    std::string check();
    uint32_t next(uint32_t cluster) const;
    const uint8_t *at(uint64_t offset, uint64_t n) const;
    uint64_t clusteroffset(uint32_t cluster) const;
    bool entries(const uint8_t *p, size_t count, std::vector<FatEntry> &out, bool &ended) const;
};

} // namespace dos::host
