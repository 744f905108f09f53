/*
 * Builds files, directories, symlinks and FIFOs under a fresh temporary root that lives as long as
 * the object. The constructor makes the root, the other methods resolve their relative paths
 * through at(), and the destructor removes it all.
 */
#include "tree.h"
#include "check.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fz {

Tree::Tree() {
    std::string tmpl = (fs::temp_directory_path() / "zozorozu-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then holds the name really created.
    require(::mkdtemp(tmpl.data()) != nullptr, "mkdtemp", tmpl);
    top = real(tmpl);
}

Tree::~Tree() {
    std::error_code ec;
    fs::remove_all(top, ec);
}

std::string Tree::at(const std::string &rel) const {
    return top + "/" + rel;
}

void Tree::mkdir(const std::string &rel) const {
    fs::create_directories(at(rel));
}

void Tree::file(const std::string &rel, unsigned mode) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    std::ofstream(at(rel)) << "#!/bin/sh\n";
    // The umask can narrow the mode of a newly created file; chmod sets it exactly.
    require(::chmod(at(rel).c_str(), mode) == 0, "chmod", rel);
}

void Tree::link(const std::string &rel, const std::string &target) const {
    require(::symlink(target.c_str(), at(rel).c_str()) == 0, "symlink", rel);
}

void Tree::fifo(const std::string &rel) const {
    require(::mkfifo(at(rel).c_str(), 0644) == 0, "mkfifo", rel);
}

} // namespace fz
