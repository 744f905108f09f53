// One DOS program run under DOSBox (Debian's dosbox, headless), as a reference to compare the
// platform's own DOS machine with. DOSBox's exit status says nothing about the program, so the
// run goes through a batch file on a second drive of its own (D:): the program's output
// redirected into a file there, its errorlevel read back by a line "IF ERRORLEVEL n" for each
// n from 1 to 255 that appends one byte to another file.
#pragma once

#include <string>
#include <vector>

namespace dosbox {

// Whether a dosbox program is on PATH.
bool present();

// How DOSBox is set up: its CPU core and cycles, its memory in MiB, and the seconds a run may
// take before it is killed (a hang fails the run instead of blocking); a floppy image to
// mount as A: (DOSBox writes to it: give it a copy), none when empty.
struct Setup {
    std::string core = "auto";
    std::string cycles = "auto";
    int memsize = 16;
    int timeout = 60;
    std::string floppy = "";
};

struct Result {
    bool ran = false;   // DOSBox ended by itself within the time limit and left the errorlevel
    std::string why;    // when not: what went wrong, with DOSBox's log
    int code = -1;      // the program's errorlevel
    std::string out;    // what it wrote to its standard output, byte for byte
    double seconds = 0; // DOSBox's wall time, start to exit
    long peak = 0;      // DOSBox's peak resident memory in KiB
};

// Runs command (a program on C: and its command tail, e.g. "CMP_TAIL.COM a b") with disk as
// drive C: and C:\ current, after a SET line for each of sets ("NAME=value"). Input, when not
// empty, is the program's standard input (redirected from a file).
Result run(const std::string &disk, const std::string &command, const std::string &input = "",
           const std::vector<std::string> &sets = {}, const Setup &setup = {});

} // namespace dosbox
