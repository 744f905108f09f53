// Host files and directories as a DOS program uses them (internal to the platform): the
// operations behind the DOS machine's handle, directory and disk calls, on host paths that
// resolve() has already placed inside a disk. Each returns noerror or a DOS error code (nofile,
// toomany, denied, nomemory, otherdisk, exists: doserr.h).
#pragma once

#include "doserr.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace dos::host {

struct Entry {
    bool exists = false;
    bool dir = false;
    bool regular = false;  // a plain file (not a FIFO, socket or device)
    bool readonly = false; // no write permission bits: DOS's read-only attribute
    uint64_t size = 0;
    time_t mtime = 0;
    int attr = -1;      // the attribute byte a FAT image stores; -1 on a host directory
    uint32_t stamp = 0; // the date (high word) and time it stores
};

// An entry's packed DOS date and time (its attribute byte: dosattrib, files/attrib.h).
uint32_t stampof(const Entry &e);

// What host is (links followed); exists false when there is nothing there.
Entry examine(const std::string &host);
// Whether anything at all is at host, a link to nowhere included.
bool occupied(const std::string &host);

// Opens an existing file: access 0 read, 1 write, 2 both. A directory, or a read-only file
// opened for writing, is 5.
Err openfile(const std::string &host, int access, int &fd);
// Creates a file for reading and writing, or cuts an existing one to zero (exclusive: an
// existing file is 50h). An existing directory or read-only file is 5. readonly gives the new
// file no write bits while the descriptor stays writable, as DOS does.
Err createfile(const std::string &host, bool exclusive, bool readonly, int &fd);
void closefile(int fd);

// The count read or written, or -1 with code set. A full disk ends a write short, not failed.
long readfile(int fd, uint8_t *buf, size_t n, Err &code);
long writefile(int fd, const uint8_t *buf, size_t n, Err &code);
// Cuts or extends the file to its current position.
Err truncatefile(int fd);
// whence 0 start, 1 current, 2 end; pos is the new position.
Err seekfile(int fd, int64_t offset, int whence, int64_t &pos);
Entry describe(int fd);
Err settime(int fd, time_t mtime);

// Writes all of buf to the installer's own standard output (fd 1) or error (fd 2), as a DOS
// program's redirected handle gives it. Once the reader of a pipe has gone, the bytes are
// dropped, as NUL drops them: the installer is not ended by SIGPIPE for a program's output.
void streamwrite(int fd, const uint8_t *buf, size_t n);

Err setreadonly(const std::string &host, bool readonly);
Err removefile(const std::string &host); // read-only, a directory or a link to one: 5
Err makedir(const std::string &host);    // existing: 5
Err removedir(const std::string &host);  // not empty: 5
Err renameentry(const std::string &from, const std::string &to); // to existing: 5

// The names in a host directory, "." and ".." left out; false when it cannot be read.
bool listdir(const std::string &host, std::vector<std::string> &names);

// The size and free space of the file system that holds host, in bytes.
bool space(const std::string &host, uint64_t &total, uint64_t &avail);

// DOS's packed date (high word) and time (low word) of a host time, in local time, held to
// DOS's range 1980-2107; and back.
uint32_t packtime(time_t t);
time_t unpacktime(uint16_t date, uint16_t time);

} // namespace dos::host
