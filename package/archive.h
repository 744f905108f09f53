// The payload that pack appends to the unpacker and zedezur reads back from its own file.
//
//   entry, once per file:  u8 name length, the name, u8 flags, u32 size, u32 checksum, data
//   trailer, last 16 bytes: "ZEDEZUR" 0x1A, u32 number of entries, u32 bytes of entries
//
// Numbers are little-endian, the checksum is bytes::checksum of the data. The trailer sits at
// the very end so that the unpacker finds its payload without knowing its own size.
#pragma once

#include <string>
#include <vector>

namespace archive {

struct Entry {
    std::string name; // a DOS 8.3 name, no directory
    bool executable = false;
    std::string data;
};

// A name that DOS could hold: 1 to 8 characters, optionally a dot and 1 to 3 more, no path.
bool valid_name(const std::string &name);

// The payload for entries, trailer included, to append to the unpacker.
std::string encode(const std::vector<Entry> &entries);

// The entries of the payload at the end of image. On a missing or damaged payload: false,
// entries untouched, and why says what is wrong.
bool decode(const std::string &image, std::vector<Entry> &entries, std::string &why);

} // namespace archive
