// VIZAV: the AutoLISP compiler of TAVRINK 1.
//
//   vizav -e FILE.lsp
//
// Compiles FILE.lsp into FILE.bi4 beside it (bi4.h): comments are dropped, blanks squeezed,
// the symbols listed in vizav.mid become one-byte tokens, and the result is scrambled with
// the key from vizav.ini. Both companions are looked for beside the program, then in the
// current directory. A source whose parentheses or strings do not close is refused, as the
// CAD system would refuse to load it.

#include "bi4.h"
#include "io.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Token bytes are 0x80 and up; a literal byte from 0x7F up is written after an 0x7F.
constexpr unsigned char escape = 0x7F;
constexpr std::size_t max_symbols = 0x80;

int fail(const std::string &what, const std::string &why) {
    std::fprintf(stderr, "vizav: %s: %s\n", what.c_str(), why.c_str());
    return 1;
}

std::string lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string &s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    std::size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The lines of a settings text that say something: no blanks around, no ';' comments.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = trim(text.substr(at, end - at));
        if (!line.empty() && line[0] != ';')
            out.push_back(line);
        at = end + 1;
    }
    return out;
}

// A companion file: beside the program first, so that an installed vizav uses its own.
std::string companion(const std::string &name, std::string &text) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec).parent_path() / name;
    if (io::read_file(self.string(), text).empty())
        return "";
    std::string why = io::read_file(name, text);
    return why.empty() ? "" : "companion file " + name + ": " + why;
}

// The scrambling key: the value of the key= line in vizav.ini.
std::string read_key(const std::string &ini, std::string &key) {
    for (const std::string &line : lines(ini)) {
        std::size_t eq = line.find('=');
        if (eq != std::string::npos && lower(trim(line.substr(0, eq))) == "key")
            key = trim(line.substr(eq + 1));
    }
    return key.empty() ? "vizav.ini has no key" : "";
}

// The token table: one symbol a line in vizav.mid, in token order.
std::string read_symbols(const std::string &mid, std::vector<std::string> &symbols) {
    for (const std::string &line : lines(mid))
        symbols.push_back(lower(line));
    return symbols.size() > max_symbols ? "vizav.mid holds more than 128 symbols" : "";
}

void literal(std::string &out, const std::string &text) {
    for (unsigned char c : text) {
        if (c >= escape)
            out += static_cast<char>(escape);
        out += static_cast<char>(c);
    }
}

bool atom_char(unsigned char c) {
    return c > ' ' && c != '(' && c != ')' && c != '"' && c != ';' && c != '\'';
}

// What a blank stands between to keep two atoms apart: an atom's or a string's character.
bool separated(char c) {
    return c != '(' && c != ')' && c != '\'';
}

// The index just past the string that opens at src[at], or npos if it never closes.
std::size_t string_end(const std::string &src, std::size_t at) {
    for (std::size_t i = at + 1; i < src.size(); i++) {
        if (src[i] == '\\')
            i++;
        else if (src[i] == '"')
            return i + 1;
    }
    return std::string::npos;
}

class Compiler {
  public:
    explicit Compiler(const std::vector<std::string> &table) : symbols(table) {}

    // "" and the compiled text in out, or what is wrong with the source.
    std::string compile(const std::string &src, std::string &out) {
        std::size_t at = 0;
        while (at < src.size()) {
            unsigned char c = static_cast<unsigned char>(src[at]);
            if (c == ';') {
                at = src.find('\n', at);
            } else if (std::isspace(c)) {
                blank = true;
                line += c == '\n';
                at++;
            } else if (std::string why = item(src, at, out); !why.empty()) {
                return why;
            }
        }
        return opened.empty() ? ""
                              : "line " + std::to_string(opened.back()) + ": a ( is never closed";
    }

  private:
    // One string, parenthesis, quote or atom at src[at]; at moves past it.
    std::string item(const std::string &src, std::size_t &at, std::string &out) {
        char c = src[at];
        // A blank only matters between two atoms (a string counts as one).
        if (blank && !out.empty() && separated(out.back()) && separated(c))
            out += ' ';
        blank = false;
        std::size_t end = at + 1;
        if (c == '"') {
            end = string_end(src, at);
            if (end == std::string::npos)
                return "line " + std::to_string(line) + ": a string is never closed";
            literal(out, src.substr(at, end - at));
            for (std::size_t i = at; i < end; i++)
                line += src[i] == '\n';
        } else if (c == '(' || c == ')' || c == '\'') {
            if (c == '(')
                opened.push_back(line);
            else if (c == ')' && opened.empty())
                return "line " + std::to_string(line) + ": a ) closes nothing";
            else if (c == ')')
                opened.pop_back();
            out += c;
        } else {
            while (end < src.size() && atom_char(static_cast<unsigned char>(src[end])))
                end++;
            atom(src.substr(at, end - at), out);
        }
        at = end;
        return "";
    }

    // Symbols are case-blind, as the CAD system reads them.
    void atom(const std::string &word, std::string &out) const {
        std::string key = lower(word);
        for (std::size_t t = 0; t < symbols.size(); t++)
            if (symbols[t] == key) {
                out += static_cast<char>(0x80 + t);
                return;
            }
        literal(out, key);
    }

    const std::vector<std::string> &symbols;
    std::vector<int> opened; // the line of each ( not closed yet
    int line = 1;
    bool blank = false;
};

// Not protection: it only keeps the source from being read off the file at a glance.
void scramble(std::string &body, const std::string &key) {
    for (std::size_t i = 0; i < body.size(); i++)
        body[i] = static_cast<char>(body[i] ^ key[i % key.size()]);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 || std::string(argv[1]) != "-e") {
        std::fprintf(stderr, "usage: vizav -e FILE.lsp\n");
        return 1;
    }
    std::string ini, mid, key, why;
    std::vector<std::string> symbols;
    if ((why = companion("vizav.ini", ini)).empty() && (why = read_key(ini, key)).empty() &&
        (why = companion("vizav.mid", mid)).empty())
        why = read_symbols(mid, symbols);
    if (!why.empty())
        return fail("cannot compile", why);

    fs::path source = argv[2];
    fs::path target = fs::path(source).replace_extension(".bi4");
    if (lower(source.extension().string()) == ".bi4")
        return fail(argv[2], "is compiled already");
    std::string src, body;
    if (why = io::read_file(source.string(), src); !why.empty())
        return fail(argv[2], why);
    if (why = Compiler(symbols).compile(src, body); !why.empty())
        return fail(argv[2], why);
    scramble(body, key);
    std::string file = bi4::make(source.filename().string(), body);
    if (why = io::write_file(target.string(), file, 0644); !why.empty())
        return fail(target.string(), why);
    std::printf("vizav: %s compiled into %s (%zu bytes)\n", source.string().c_str(),
                target.string().c_str(), file.size());
    return 0;
}
