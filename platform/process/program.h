// The steps of a program start (internal to the platform and its tests).
#pragma once

#include <cstdint>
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

// Starts the host program prog with argv (ended by nullptr) in the current DOS directory's
// host directory and waits for it. Returns its exit status, or -1 with errnum set.
int runhost(const Program &prog, const std::vector<const char *> &argv);

// What kind of program the file behind prog is: 0 a host program, 1 a DOS image (read into
// image), 2 a host program that a DOS program wrote (never to run on the host), or -1 with
// a DOS error number in err. Only a regular file is opened, and never so that it blocks.
int programkind(const Program &prog, std::vector<uint8_t> &image, int &err);

// The environment strings a DOS program gets: the host environment with PATH in its DOS
// form, each string with its NUL.
std::string dosenvironment(char *const *env);

// A host wait status in DOS's encoding: exit code in the low byte, how it ended in the next.
int exitstatus(int waitstatus);

} // namespace dos::host
