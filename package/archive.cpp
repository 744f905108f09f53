/*
 * Turns a list of named files into one byte string and back. encode writes the entries first and a
 * fixed-size trailer last. decode starts from that trailer, steps back to the first entry, then
 * walks forward, checking each one. It collects into a local list and hands that over only after
 * the last check.
 */
#include "archive.h"

#include "bytes.h"

#include <cctype>
#include <cstdint>
#include <utility>

namespace archive {

namespace {

const std::string magic = std::string("ZEDEZUR") + '\x1a';
constexpr std::size_t trailer_size = 16;
constexpr unsigned char flag_executable = 1;

bool name_char(unsigned char c) {
    return std::isalnum(c) ||
           std::string("_-$~!#%&@").find(static_cast<char>(c)) != std::string::npos;
}

} // namespace

bool valid_name(const std::string &name) {
    std::size_t dot = name.find('.');
    // Without a dot, find gives npos and base becomes the whole name.
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 ||
        (dot != std::string::npos && ext.empty()))
        return false;
    // Only the first dot is split off. "A.B.C" has the extension "B.C", which passes the length
    // test and is refused here for its dot.
    for (unsigned char c : base + ext)
        if (!name_char(c))
            return false;
    return true;
}

std::string encode(const std::vector<Entry> &entries) {
    std::string out;
    for (const Entry &e : entries) {
        // The length has one byte; a name that valid_name accepts has at most 8 + 1 + 3 = 12
        // characters.
        out += static_cast<char>(e.name.size());
        out += e.name;
        out += static_cast<char>(e.executable ? flag_executable : 0);
        bytes::put32(out, static_cast<std::uint32_t>(e.data.size()));
        bytes::put32(out, bytes::checksum(e.data));
        out += e.data;
    }
    // Taken before the trailer is added, because decode steps back by this number from where the
    // trailer starts.
    std::uint32_t size = static_cast<std::uint32_t>(out.size());
    out += magic;
    bytes::put32(out, static_cast<std::uint32_t>(entries.size()));
    bytes::put32(out, size);
    return out;
}

bool decode(const std::string &image, std::vector<Entry> &entries, std::string &why) {
    if (image.size() < trailer_size ||
        image.compare(image.size() - trailer_size, magic.size(), magic) != 0) {
        why = "no package data";
        return false;
    }
    std::size_t end = image.size() - trailer_size;
    std::uint32_t count = bytes::get32(image, end + 8);
    std::uint32_t size = bytes::get32(image, end + 12);
    // Must come before end - size, which is unsigned and would wrap round.
    if (size > end) {
        why = "package data cut short";
        return false;
    }
    std::vector<Entry> found;
    std::size_t at = end - size;
    while (at < end) {
        Entry e;
        std::size_t namelen = static_cast<unsigned char>(image[at]);
        // An entry's head is the length byte, the name, and 9 bytes of flags, size and checksum.
        // For a 5-character name that makes 15, and the reads below rely on them being there.
        if (end - at < 1 + namelen + 9) {
            why = "package data damaged: an entry is cut short";
            return false;
        }
        e.name = image.substr(at + 1, namelen);
        at += 1 + namelen;
        e.executable = (image[at] & flag_executable) != 0;
        std::uint32_t length = bytes::get32(image, at + 1);
        std::uint32_t sum = bytes::get32(image, at + 5);
        at += 9;
        // Measured against what is left before the trailer, since substr would quietly return less
        // than length at the end of the image.
        if (!valid_name(e.name) || length > end - at) {
            why = "package data damaged: a bad entry";
            return false;
        }
        e.data = image.substr(at, length);
        at += length;
        if (bytes::checksum(e.data) != sum) {
            why = "package data damaged: " + e.name + " fails its checksum";
            return false;
        }
        found.push_back(std::move(e));
    }
    if (found.size() != count) {
        why = "package data damaged: files missing";
        return false;
    }
    entries = std::move(found);
    return true;
}

} // namespace archive
