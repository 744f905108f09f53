// DOS's hidden, system and archive attributes of host files (internal to the platform). A
// vfat disk keeps them in its own directory entries; elsewhere they are one byte in the
// extended attribute user.dos.attrib, written only once a program gives an entry other bits
// than its default (archive for a file, none for a directory), so that ordinary files need
// nothing of the file system. Read-only stays the host's write bits, directory its type.
#pragma once

#include "files/dosfile.h"

#include <cstdint>
#include <string>

namespace dos::host {

constexpr uint8_t hiddenbit = 0x02, systembit = 0x04, archivebit = 0x20;
constexpr uint8_t keptbits = hiddenbit | systembit | archivebit;

// The kept bits of the entry at host: the file system's, else the stored byte's, else the
// default.
uint8_t keptattrib(const std::string &host, bool dir);

// Gives the entry at host the kept bits of bits: noerror, or denied when neither the file system
// nor an extended attribute can keep them (the entry then keeps what it had).
Err setkept(const std::string &host, bool dir, uint8_t bits);

// The DOS attribute byte of e, the entry at host: read-only, directory and the kept bits; an
// image's entry has its own.
uint8_t dosattrib(const std::string &host, const Entry &e);

// 43h/01h on e, the entry at host: read-only (of a file) and the kept bits of attr. The kept
// bits go first, while the file may still be written (the host keeps no extended attribute
// of a file it may not write); when they cannot be kept nothing changes and the answer is denied.
Err setattrib(const std::string &host, const Entry &e, uint8_t attr);

// The file open on fd has been written: its archive bit is set again where a program cleared
// it, as DOS sets it at every change (a vfat disk sets its own).
void archived(int fd);

} // namespace dos::host
