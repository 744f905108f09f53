// A temporary host directory tree that the fuzz targets set up once and that goes at exit.
#pragma once

#include <string>

namespace fz {

class Tree {
  public:
    Tree();
    ~Tree();
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;

    const std::string &dir() const {
        return top;
    }
    std::string at(const std::string &rel) const; // top + "/" + rel
    void mkdir(const std::string &rel) const;     // with its parents
    void file(const std::string &rel, unsigned mode = 0644) const;
    void link(const std::string &rel, const std::string &target) const;
    void fifo(const std::string &rel) const;

  private:
    std::string top; // canonical
};

} // namespace fz
