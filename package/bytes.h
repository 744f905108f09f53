// Byte helpers shared by the package's two file formats (the unpacker's payload and the
// compiled .bi4 file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bytes {

// FNV-1a: cheap, and enough to tell a damaged file from a whole one.
inline std::uint32_t checksum(const std::string &data) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : data)
        h = (h ^ c) * 16777619u;
    return h;
}

// Numbers in the formats are 32-bit little-endian, as the DOS tools wrote them.
inline void put32(std::string &out, std::uint32_t v) {
    for (int i = 0; i < 4; i++)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::uint32_t get32(const std::string &data, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = (v << 8) | static_cast<unsigned char>(data[at + i]);
    return v;
}

} // namespace bytes
