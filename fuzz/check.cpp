#include "check.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace fz {

void require(bool ok, const char *what, const std::string &detail) {
    if (ok)
        return;
    std::fprintf(stderr, "invariant broken: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::string real(const std::string &path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? buf : "";
}

bool within(const std::string &root, const std::string &path) {
    std::string r = real(path);
    return !r.empty() && r.compare(0, root.size(), root) == 0 &&
           (r.size() == root.size() || root == "/" || r[root.size()] == '/');
}

} // namespace fz
