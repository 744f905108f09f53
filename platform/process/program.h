// The steps of a program start (internal to the platform and its tests).
#pragma once

#include <string>
#include <vector>

namespace dos::host {

struct Program {
    std::string dos;  // the absolute DOS path found, in capitals
    std::string host; // the host file behind it
};

// Looks name up by DOS's rules. Returns 0 or a DOS error number.
int lookup(const char *name, Program &out);

// The command tail of the arguments after argument 0: each preceded by one space. Returns 0,
// or enomem when it is longer than 126 characters.
int cmdtail(const std::vector<const char *> &args, std::string &tail);

// The size of the DOS environment block for env and the program path. Returns 0, or enomem
// when it would take 8192 bytes or more.
int envblock(char *const *env, const std::string &program, size_t &size);

// A host wait status in DOS's encoding: exit code in the low byte, how it ended in the next.
int exitstatus(int waitstatus);

} // namespace dos::host
