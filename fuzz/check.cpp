#include "check.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

// Counted in whole components, so that /srv/c never holds /srv/cx: an account of its own,
// not the platform's prefix test.
bool within(const std::string &root, const std::string &path) {
    std::string r = real(path);
    if (r.empty())
        return false;
    std::filesystem::path inner(r), outer(root);
    auto in = inner.begin();
    for (auto out = outer.begin(); out != outer.end(); ++out, ++in)
        if (out->empty())
            --in; // a trailing separator of the root is no component
        else if (in == inner.end() || *in != *out)
            return false;
    return true;
}

} // namespace fz
