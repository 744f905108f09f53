// A compiled TAVRINK file (.bi4): a 32-byte header, then the body vizav compiled.
//
//   offset size
//    0     8   "BI4 1.0" and 0x1A: format and version; DOS's TYPE stops at the Ctrl-Z
//    8     3   release day, month and two-digit year, zero until zovo_d stamps them
//   11     1   zero
//   12     4   body length, little-endian
//   16     4   body checksum (bytes::checksum)
//   20    12   the source's name in capitals, zero-padded ("PUT-KELM.LSP")
#pragma once

#include <cstddef>
#include <string>

namespace bi4 {

constexpr std::size_t header_size = 32;
constexpr std::size_t date_at = 8;

// The whole file for body, compiled from the source named source.
std::string make(const std::string &source, const std::string &body);

// "" when file is a whole compiled file; else why it is not.
std::string check(const std::string &file);

} // namespace bi4
