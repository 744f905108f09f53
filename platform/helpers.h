// Small host helpers that the platform's rooms share (internal to the platform).
#pragma once

#include <string>
#include <vector>

namespace dos::host {

// ASCII case folding, as DOS names match: a to z become A to Z, every other byte stays.
char fold(char c);
std::string upper(std::string s);
bool samename(const char *a, const char *b); // equal but for ASCII case

// What a host path is, links followed.
bool isfile(const std::string &host);
bool isdirectory(const std::string &host);

// The fields of text between the separators, empty ones included: "a;;b" is a, "", b.
std::vector<std::string> fields(const std::string &text, char sep);

} // namespace dos::host
