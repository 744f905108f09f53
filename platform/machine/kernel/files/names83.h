// DOS's 8.3 names (internal to machine/): what a DOS program may name, what it sees of a host
// directory, and the wildcard templates of find first.
#pragma once

#include "helpers.h"

#include <string>
#include <vector>

namespace dos::machine {

// A base of 1-8 characters and an optional extension of 1-3 after one dot, each character a
// letter, a digit, one of !#$%&'()-@^_`{}~ or a byte from 80h up. Case does not matter.
bool valid83(const std::string &name);

// The name DOS makes of what a program wrote: the base cut to 8 characters, the extension to
// 3, as DOS cuts them; false when it holds a character no 8.3 name may hold, a second dot, or
// no base.
bool cut83(const std::string &name, std::string &cut);

using host::upper; // ASCII letters only, as DOS folds names
std::string lower(std::string s);

// The 11-byte template of a find pattern (base and extension cut and padded with blanks, *
// filling its field with ?, letters upper-cased); false when the pattern holds a character
// no 8.3 name may hold but the wildcards. A pattern without a dot, or ending in one, has a blank
// extension, as DOS's has.
bool pattern(const std::string &name, char tmpl[11]);
// Whether a valid 8.3 name fits the template; "." and ".." fit only as themselves or a
// template of question marks.
bool fits(const char tmpl[11], const std::string &name);

// The character devices a name can open, in any directory, with or without an extension:
// CON, and the ones that take and give nothing (NUL, AUX, PRN, COM1-4, LPT1-3, CLOCK$).
enum class Device { none, con, nul };
Device device(const std::string &name);

// A DOS path as a program wrote it: its drive (-1 for the current one), whether it starts at
// the root, and its names. The last name is "" when the path ends in a separator or names
// only a drive.
struct Path {
    int drive = -1;
    bool rooted = false;
    std::vector<std::string> dirs;
    std::string last;
};

// Splits a path; 3 (path not found) for an empty name between separators or a drive that is
// no letter, else 0.
int split(const std::string &text, Path &p);

} // namespace dos::machine
