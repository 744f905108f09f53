// Whole-file reads and writes for the package programs. Each gives "" on success, else the
// reason it failed, for the program's own error line.
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace io {

inline std::string read_file(const std::string &path, std::string &data) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    data.clear();
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        data.append(buf, static_cast<std::size_t>(n));
    int err = errno;
    ::close(fd);
    return n < 0 ? std::strerror(err) : "";
}

// Creates or replaces path with data; the mode is set even on a file that already existed.
inline std::string write_file(const std::string &path, const std::string &data, mode_t mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return std::strerror(errno);
    for (std::size_t done = 0; done < data.size();) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return std::strerror(err);
        }
        done += static_cast<std::size_t>(n);
    }
    int err = ::fchmod(fd, mode) == 0 ? 0 : errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err != 0 ? std::strerror(err) : "";
}

} // namespace io
