/*
 * Folds, compares and splits text byte by byte, and tells what a path is by asking the image
 * lookups or the host's stat.
 */
#include "helpers.h"
#include "files/image.h"
#include "sys.h"

#include <sys/stat.h>

namespace dos::host {

char fold(char c) {
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

std::string upper(std::string s) {
    for (char &c : s)
        c = fold(c);
    return s;
}

bool samename(const char *a, const char *b) {
    // Stops at a difference or at a's end, so "AB" against "abc" stops at the c and fails below.
    for (; *a != '\0' && fold(*a) == fold(*b); a++, b++)
        ;
    return *a == '\0' && *b == '\0';
}

bool isfile(const std::string &host) {
    if (imagepath(host))
        return imageexamine(host).regular;
    struct stat st;
    return sys::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isdirectory(const std::string &host) {
    if (imagepath(host))
        return imageexamine(host).dir;
    struct stat st;
    return sys::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> fields(const std::string &text, char sep) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find(sep, from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    // The rest after the last separator is always a field: "a;" gives "a" and "", and empty text
    // gives one empty field.
    out.push_back(text.substr(from));
    return out;
}

} // namespace dos::host
