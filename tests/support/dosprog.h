// One way for the tests to start a DOS program: dosrun, as the installer runs its tools, on
// the disks, arguments, input and environment a Run gives, through pipes or in a real
// pseudo-terminal read back through libvterm.
#pragma once

#include "term.h"

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace dp {

extern const std::string programs; // where the test programs are built (tests/dos)
extern const std::string dosrun;   // the program that runs them

// The environment of a run on disk C of the test programs: no speaker, a UTF-8 locale, the
// sanitizers' settings where the tests run under them; more added.
std::vector<std::string> environment(const std::vector<std::string> &more = {});
// The test's own environment with more's NAME=VALUE strings put in, each in the place of its
// name's setting where it has one.
std::vector<std::string> inherited(const std::vector<std::string> &more);

// Standard input: a pipe that holds the input and then ends, /dev/null, or the
// pseudo-terminal.
enum class In { pipe, null, terminal };
// Standard output through pipes: a file or a pipe, both read back, a pipe whose reader has
// gone before the start, or /dev/null.
enum class Out { file, pipe, gone, null };

struct Run {
    Run(std::vector<std::string> arguments = {}) : args(std::move(arguments)) {}

    std::vector<std::string> args;                // dosrun's arguments
    std::string dir = programs;                   // the host directory it starts in
    std::vector<std::string> env = environment(); // its environment, in full
    std::string input;                            // at most 64 KiB
    In in = In::pipe;
    Out out = Out::file;
    int cols = 80, rows = 25; // the pseudo-terminal's size
    double deadline = 30;     // seconds after which a run through pipes still going is killed
    // Through pipes: gets the pid and the error output so far each time more comes.
    std::function<void(pid_t, const std::string &err)> onerr;
    // Through pipes: when given, standard input stays open after the input until this holds
    // of the error output so far (or the deadline passes).
    std::function<bool(const std::string &err)> holdinput;
};

struct Ran {
    enum class End { exited, signalled, killed };
    int status = -1;         // dosrun's exit status (200 + type for an abnormal end), 128 + signal
    std::string out;         // what the program and dosrun wrote to standard output (read back)
    std::string err;         // and to standard error
    double seconds = 0;      // from the start to the end
    End ended = End::exited; // killed: still running at the deadline
};

// Runs r without a terminal, in a session of its own, to its end or its deadline.
Ran run(const Run &r);
// dosrun args on disk C of the test programs with input.
Ran run(const std::vector<std::string> &args, const std::string &input);

// Starts r in a pseudo-terminal of r.cols x r.rows, standard output and error on it, standard
// input on it or a pipe (In::pipe); the session bounds its own waits.
std::unique_ptr<term::Session> pty(const Run &r);
// dosrun args on disk C of the test programs, standard input the terminal; or a pipe holding
// input.
std::unique_ptr<term::Session> pty(const std::vector<std::string> &args);
std::unique_ptr<term::Session> pty(const std::vector<std::string> &args, const std::string &input);

// Waits (up to 10 s) until the terminal takes keys one by one, as it does while a DOS program
// runs, so that keys typed then reach the program and not the terminal's own line editing.
bool keysheld(term::Session &s);

// The exit status of a session's program, -1 when a signal ended it.
int exitcode(term::Session &s);

} // namespace dp
