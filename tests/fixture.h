// Test support for the tests, the fuzz targets and the benchmarks: temporary trees, disks
// with recording stand-ins of the package programs, and runs of the built installer on them.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fx {

// Adds to env what of the test's own environment must reach a program it runs: a sanitizer
// build's settings (its known leaks suppressed, its reports failing the test), and on a run on
// another engine library (tests/engine-run) the library path and the version asked for.
void carried(std::vector<std::string> &env);

// The build tree's directory of the installer (ZOZOROZU_BIN_DIR).
std::string bindir();

// A temporary host directory (under $TMPDIR, else /tmp), removed with everything in it at the
// end. Its path is canonical, so that it compares with the host paths the platform gives.
struct Tree {
    std::string dir;

    Tree();
    ~Tree();
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;

    std::string at(const std::string &rel) const; // dir + "/" + rel
    void mkdir(const std::string &rel) const;     // with its parents
    void write(const std::string &rel, const std::string &text, unsigned mode = 0644) const;
    std::string read(const std::string &rel) const;    // "" when absent
    static std::string slurp(const std::string &path); // any host file, "" when absent
    bool exists(const std::string &rel) const;
    void link(const std::string &rel, const std::string &target) const; // a symbolic link
    void fifo(const std::string &rel) const;
    // A directory below from whose relative path is at least length characters long, made of
    // "Distribution-Directory" components; returns that path.
    std::string deep(const std::string &from, size_t length) const;
    std::vector<std::string> list(const std::string &rel) const; // sorted names
    // Every entry below the tree but those under the excluded relative paths: its kind,
    // mode and contents, by relative path.
    std::map<std::string, std::string> snapshot(const std::vector<std::string> &exclude) const;
};

// The LD_PRELOAD setting for the shared library lib, through a link to it in a temporary
// directory of its own: the dynamic loader splits LD_PRELOAD at blanks, which the build
// tree's path may hold.
struct Preload : Tree {
    explicit Preload(const std::string &lib);
    std::string setting() const;
};

// Disk C (host c/) with the distribution directory C:\INST and disk D (host d/). The
// unpacker in C:\INST copies the tools of pkg/ into TAVRINK1; every stand-in appends one
// line "name|host cwd|arguments" to log.txt, and a tool exits with the number in the file
// status/NAME if there is one.
struct Install : Tree {
    Install();
    std::string drives() const; // the DOSDRIVES value for C and D
    std::vector<std::string> log() const;
    // A recording stand-in script at rel (a host path under dir) named name in the log.
    void standin(const std::string &rel, const std::string &name,
                 const std::string &body = "") const;
};

struct Result {
    int status = -1; // exit status, or 128 + signal
    std::string err; // what it wrote to stderr
    std::string out; // and to stdout, a file
};

// What a child program did: its exit status (or 128 + the signal that ended it), and what it
// wrote to standard output and standard error.
struct Child {
    int status = -1;
    std::string out, err;
};

// Runs fn in a forked child, which then exits with status 0 unless fn ended it otherwise.
// Its standard input is a pipe that holds input (at most 64 KiB) and then ends, its standard
// output and error are read back. onerr, if given, gets the child's pid and the error read
// so far each time more arrives.
Child forked(const std::function<void()> &fn, const std::string &input = "",
             const std::function<void(int pid, const std::string &err)> &onerr = {});

// Runs argv in host directory cwd, in a session of its own (no terminal), with input on
// standard input as forked gives it and the test's environment with env's NAME=VALUE strings
// put in. The file started is program, or argv[0] when program is empty (looked up in PATH
// when it holds no /).
Child spawn(const std::vector<std::string> &argv, const std::string &cwd,
            const std::vector<std::string> &env = {}, const std::string &program = "",
            const std::string &input = "",
            const std::function<void(int pid, const std::string &err)> &onerr = {});

// The names a map holds, in its order.
std::vector<std::string> keys(const std::map<std::string, std::string> &m);

// The host time of a date and time in local time.
time_t local(int year, int month, int day, int hour, int minute, int second);

// Text as DOS and the host both give it: without CRs, letters in capitals.
std::string upper(std::string s);
std::string folded(std::string s);

// Runs the built installer in host directory cwd, in a session of its own (no terminal),
// with input as its standard input (as forked gives it) and env (and any sanitizer
// settings) as its environment.
// inchild, if given, runs in the child just before the installer starts (to set a limit).
Result run(const std::string &cwd, const std::string &input, const std::vector<std::string> &env,
           const std::function<void()> &inchild = {});

} // namespace fx
