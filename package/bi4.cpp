/*
 * Builds a compiled file as a fixed 32-byte header and a body, and checks one by recomputing the
 * length and checksum that the header holds.
 */
#include "bi4.h"

#include "bytes.h"

#include <cctype>
#include <cstdint>

namespace bi4 {

namespace {

const std::string magic = std::string("BI4 1.0") + '\x1a';
constexpr std::size_t name_size = 12;

} // namespace

std::string make(const std::string &source, const std::string &body) {
    std::string out = magic;
    // Offsets 8 to 11 stay zero here; check does not look at them.
    out.append(4, '\0');
    bytes::put32(out, static_cast<std::uint32_t>(body.size()));
    bytes::put32(out, bytes::checksum(body));
    std::string name = source.substr(0, name_size);
    for (char &c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Pads a short name, so the header stays 8 + 4 + 4 + 4 + 12 = 32 bytes.
    name.resize(name_size, '\0');
    return out + name + body;
}

std::string check(const std::string &file) {
    if (file.size() < header_size || file.compare(0, magic.size(), magic) != 0)
        return "not a compiled file";
    std::string body = file.substr(header_size);
    if (bytes::get32(file, 12) != body.size() || bytes::get32(file, 16) != bytes::checksum(body))
        return "compiled file is damaged";
    return "";
}

} // namespace bi4
