// DOS file handles (internal to machine/): the system file table, shared by every program of
// one run of the machine, and each PSP's job file table, whose bytes index it.
#pragma once

#include "machine/services.h"

#include <array>
#include <ctime>

namespace dos::machine {

// One open file or device, shared by every handle that refers to it.
struct Open {
    // out: the installer's standard output when it is a file or a pipe, handle 1's then, as
    // DOS hands a program a redirected handle.
    enum Kind { free, file, con, out, err, nul } kind = free;
    int refs = 0;
    int fd = -1;
    int access = 2; // 0 read, 1 write, 2 both
    int drive = 0;
    bool inherit = true;
    bool written = false;
    bool dated = false; // 57h set a time after the last write, which stands at the close
    bool raw = false;   // 4401h: a device in raw mode
    time_t mtime = 0;
    uint16_t owner = 0; // the PSP of the program that opened it, closed at that one's end
};

// The system file table of one run of the machine, in use while it lives (there is none
// outside a run). At its end every entry still open is closed and the run's searches and
// handle tables are forgotten, however the run ended: nothing of it reaches the next run.
class FileTable {
  public:
    FileTable();
    ~FileTable();
    FileTable(const FileTable &) = delete;
    FileTable &operator=(const FileTable &) = delete;

    std::array<Open, 100> entries{};

  private:
    FileTable *outer;
};

// The system file table's entry for a new open file or device; -1 when it is full (or there
// is no run).
int sftnew(const Open &o);
Open &sft(int index);
void sftrelease(int index); // one reference less; the last closes it
int sftopen();              // entries in use
// Closes every entry that the program at psp opened, whoever still holds a handle of it.
void sftendowner(uint16_t psp);

// A PSP's job file table: where it lies (PSP:34h) and its size (PSP:32h). The one in the PSP
// itself, at 18h, has 20 entries; FFh is a free one.
constexpr unsigned jftsize = 20;
constexpr uint8_t unused = 0xFF;
struct Table {
    uint8_t *at = nullptr; // nullptr when it lies outside memory
    unsigned size = 0;
};
Table table(Machine &m, uint16_t psp);

// The entry behind the running program's handle h: -1 when h is no open handle, -2 when its
// table lies outside memory.
int sftof(Machine &m, uint16_t h);
// The handle handlenew would give: -1 when the table is full, -2 when it lies outside memory.
int handleroom(Machine &m);
// Gives the running program a handle for entry index (which it then holds a reference of):
// the handle, -1 when its table is full, -2 when the table lies outside memory.
int handlenew(Machine &m, int index);

// The handle table of a PSP (its job file table at 18h, 20 entries, FFh free).
void stdhandles(Machine &m, uint16_t psp); // 0-2: stdin, console, stderr
void inherithandles(Machine &m, uint16_t parent, uint16_t child);
void closehandles(Machine &m, uint16_t psp); // at the program's end
// Writes to handle h, whatever it now points at, as DOS's character calls do: 02h, 06h and
// 09h through handle 1 (a file after 3Ch and 46h onto it), 04h through 3, 05h through 4
// (fileio.cpp).
void handlewrite(Machine &m, uint16_t h, const uint8_t *bytes, size_t n);
// A byte read from handle h (03h through 3), or -1 at its end.
int handlebyte(Machine &m, uint16_t h);

// 67h: the running program's table made BX entries long.
Call handlecount(Machine &m);
// Forgets the tables 67h gave psp, at its end (its memory goes with the program's).
void forgettables(uint16_t psp);
void forgettables(); // every program's, at the end of the run

} // namespace dos::machine
