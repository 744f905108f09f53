// DOS's 8.3 names: validity, case, wildcard templates, device names and the split of a path.

#include "machine/kernel/files/names83.h"

#include <cstring>

namespace dos::machine {

static bool namechar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c >= 0x80 || (c != 0 && std::strchr("!#$%&'()-@^_`{}~", c));
}

// Splits name at its one dot; false when the base is empty or a character is one that allow
// rejects (a second dot among them).
template <typename Allow>
static bool parts(const std::string &name, std::string &base, std::string &ext, Allow allow) {
    size_t dot = name.find('.');
    base = name.substr(0, dot);
    ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty())
        return false;
    for (char c : base + ext)
        if (!allow((unsigned char)c))
            return false;
    return true;
}

bool valid83(const std::string &name) {
    std::string base, ext;
    return parts(name, base, ext, namechar) && base.size() <= 8 && ext.size() <= 3 &&
           (ext.size() > 0 || name.find('.') == std::string::npos);
}

bool cut83(const std::string &name, std::string &cut) {
    std::string base, ext;
    if (!parts(name, base, ext, namechar))
        return false;
    cut = base.substr(0, 8) + (ext.empty() ? "" : "." + ext.substr(0, 3));
    return true;
}

std::string lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return s;
}

// A field of a template: the part padded with blanks, * giving ? to the field's end.
static void field(const std::string &part, char *out, size_t width) {
    std::memset(out, ' ', width);
    for (size_t i = 0; i < part.size() && i < width; i++) {
        if (part[i] == '*') {
            std::memset(out + i, '?', width - i);
            return;
        }
        out[i] = part[i];
    }
}

// The 11-byte form of "." and "..", as their directory entries hold them.
static bool dots(const std::string &name, char tmpl[11]) {
    if (name != "." && name != "..")
        return false;
    std::memset(tmpl, ' ', 11);
    std::memcpy(tmpl, name.data(), name.size());
    return true;
}

bool pattern(const std::string &name, char tmpl[11]) {
    if (dots(name, tmpl))
        return true;
    std::string base, ext;
    auto wild = [](unsigned char c) { return namechar(c) || c == '*' || c == '?'; };
    if (!parts(name, base, ext, wild))
        return false;
    field(upper(base), tmpl, 8);
    field(upper(ext), tmpl + 8, 3);
    return true;
}

bool fits(const char tmpl[11], const std::string &name) {
    char form[11];
    if (!dots(name, form)) {
        size_t dot = name.find('.');
        field(upper(name.substr(0, dot)), form, 8);
        field(dot == std::string::npos ? "" : upper(name.substr(dot + 1)), form + 8, 3);
    }
    for (int i = 0; i < 11; i++)
        if (tmpl[i] != '?' && tmpl[i] != form[i])
            return false;
    return true;
}

Device device(const std::string &name) {
    std::string base = upper(name.substr(0, name.find('.')));
    if (base == "CON")
        return Device::con;
    // The clock device too: its bytes mean nothing to a program here, but it is no file.
    static const char *const quiet[] = {"NUL",  "AUX",  "PRN",  "COM1", "COM2",  "COM3",
                                        "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    for (const char *d : quiet)
        if (base == d)
            return Device::nul;
    return Device::none;
}

static bool separator(char c) {
    return c == '\\' || c == '/';
}

int split(const std::string &text, Path &p) {
    p = Path{};
    size_t at = 0;
    if (text.size() >= 2 && text[1] == ':') {
        char d = upper(text.substr(0, 1))[0];
        if (d < 'A' || d > 'Z')
            return 3;
        p.drive = d - 'A';
        at = 2;
    }
    if (at < text.size() && separator(text[at])) {
        p.rooted = true;
        at++;
    }
    std::vector<std::string> names;
    std::string name;
    for (; at <= text.size(); at++) {
        if (at < text.size() && !separator(text[at])) {
            name += text[at];
            continue;
        }
        if (name.empty() && at < text.size())
            return 3; // two separators together
        names.push_back(name);
        name.clear();
    }
    p.last = names.back();
    names.pop_back();
    p.dirs = names;
    return 0;
}

} // namespace dos::machine
