// Running the test DOS programs (tests/dos) through dosrun, as the installer runs its tools:
// in a real pseudo-terminal read back through libvterm, or with pipes for standard input and
// standard error.
#pragma once

#include "term.h"

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dt {

extern const std::string programs; // where the test programs are built, disk C

// The environment of every run: disk C, no speaker, a UTF-8 locale, the sanitizers'
// settings where the tests run under them; more added.
std::vector<std::string> environment(const std::vector<std::string> &more = {});

// dosrun args in a pseudo-terminal (standard input, output and error).
std::unique_ptr<term::Session> pty(const std::vector<std::string> &args);
// The same with standard input a pipe that holds input and then ends.
std::unique_ptr<term::Session> pty(const std::vector<std::string> &args, const std::string &input);

// Waits (up to 10 s) until the terminal takes keys one by one, as it does while a DOS program
// runs, so that keys typed then reach the program and not the terminal's own line editing.
bool keysheld(term::Session &s);

// The exit status of a session's program, -1 when a signal ended it.
int exitcode(term::Session &s);

struct Ran {
    int code = -1;       // dosrun's exit status (200 + type for an abnormal end)
    std::string err;     // what the program and dosrun wrote to standard error
    std::string out;     // what they wrote to standard output (a file or a pipe)
    double secs = 0;     // from the start to the end of standard error
    bool killed = false; // still running after 10 s, and killed
};

// Where standard output goes without a terminal: a file or a pipe, both read back, or a pipe
// whose reader has gone before the start.
enum class Out { file, pipe, gone };

// dosrun args without a terminal: input on a pipe that then ends, standard error and output
// read back, killed after 10 s. onerr gets the pid and the error output so far each time more
// comes.
Ran piped(const std::vector<std::string> &args, const std::string &input,
          const std::function<void(pid_t, const std::string &)> &onerr = {});
// The same with standard output as out says.
Ran piped(const std::vector<std::string> &args, Out out);
// The same with the environment env in full.
Ran pipedwith(const std::vector<std::string> &env, const std::vector<std::string> &args,
              const std::string &input,
              const std::function<void(pid_t, const std::string &)> &onerr);
// The same in host directory dir, disk C, with more in the environment.
Ran piped(const std::string &dir, const std::vector<std::string> &more,
          const std::vector<std::string> &args, const std::string &input);

} // namespace dt
