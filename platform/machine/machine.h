// The DOS machine as program start sees it (internal to the platform: only process/ calls
// it). One program image runs to its end, with the programs it starts, in this process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dos::machine {

// Runs the DOS program image found at the DOS path path with the command tail tail and the
// environment strings env. Returns its exit status (code in the low byte, how it ended in
// the next), or -1 with errnum set: enoexec when the image cannot be loaded or the engine
// cannot be had, enomem when memory is short.
int run(const std::vector<uint8_t> &image, const std::string &path, const std::string &tail,
        const std::string &env);

// Why the last program run ended abnormally, or "" when it did not.
const std::string &endreason();

// How often the engine was stopped and started again, or given new CS:IP from a service,
// since the process started: each one a point where the program's state must stay exact.
uint64_t restarts();

// The CPU engine the machine runs on, for --version: its name and version, and whether it is
// the one built into the program or the system's library.
std::string enginename();

} // namespace dos::machine
