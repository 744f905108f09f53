// What the fuzz targets check with: a broken invariant ends the run as a crash, so that the
// fuzzer keeps the input.
#pragma once

#include <string>

namespace fz {

// Ends the process (a crash to the fuzzer) naming what broke and on what, unless ok.
void require(bool ok, const char *what, const std::string &detail = "");

// The host's canonical form of path, links followed; "" when it cannot be had.
std::string real(const std::string &path);

// Whether path, links followed, is root or lies below it (root canonical).
bool within(const std::string &root, const std::string &path);

} // namespace fz
