/*
 * Starts the DOSRUN program with chosen arguments, directory, environment and standard streams,
 * and collects what comes of it. Without a terminal, run() prepares the streams, start() forks and
 * executes, gather() reads until the outputs end or the deadline passes, and run() then reaps the
 * child and turns its wait status into a Ran. With a terminal, pty() hands the same settings to a
 * term::Session, which keysheld() and exitcode() then work on. Descriptors are marked by -1 when
 * absent or closed, and the steps rely on that.
 */
#include "support/dosprog.h"

#include "fixture.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace dp {

const std::string programs = DOS_PROGRAMS_DIR;
const std::string dosrun = DOSRUN;

std::vector<std::string> environment(const std::vector<std::string> &more) {
    std::vector<std::string> env{"DOSDRIVES=C=" + programs, "DOSSPEAKER=none", "LANG=C.UTF-8",
                                 "LC_ALL=C.UTF-8"};
    env.insert(env.end(), more.begin(), more.end());
    fx::carried(env);
    return env;
}

namespace {

// Without an '=', find gives npos and the whole string is the name.
std::string name(const std::string &setting) {
    return setting.substr(0, setting.find('='));
}

} // namespace

std::vector<std::string> inherited(const std::vector<std::string> &more) {
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        env.push_back(*e);
    // Whole names are compared, so LANG=C replaces LANG=en_US but leaves LANGUAGE=en alone.
    // Settings go in one by one, so a later repeat of a name in more wins.
    for (const std::string &m : more) {
        auto it = env.begin();
        while (it != env.end() && name(*it) != name(m))
            ++it;
        if (it == env.end())
            env.push_back(m);
        else
            *it = m;
    }
    return env;
}

namespace {

// One of the child's standard streams: its end for the child, and the test's end (-1 where it
// has none).
struct Ends {
    // A child of -1 means the stream could not be made; run() then returns before forking, with
    // status still -1.
    int child = -1, back = -1;
};

Ends devnull(int mode) {
    return {::open("/dev/null", mode | O_CLOEXEC), -1};
}

Ends stdoutfor(Out how) {
    if (how == Out::null)
        return devnull(O_WRONLY);
    // The name is removed at once, and the open descriptor keeps the file alive. Both ends are
    // that one descriptor, which run() must not close before reading it back.
    if (how == Out::file) {
        char path[] = "/tmp/dosrun-out-XXXXXX";
        int fd = ::mkostemp(path, O_CLOEXEC);
        if (fd >= 0)
            ::unlink(path);
        return {fd, fd};
    }
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0)
        return {};
    if (how == Out::pipe)
        return {p[1], p[0]};
    ::close(p[0]);
    // With the reading end closed already, the program's first write meets a broken pipe.
    return {p[1], -1};
}

// Standard input: the input is in the pipe before the start, so that the program finds all
// of it there at once.
Ends stdinfor(const Run &r) {
    if (r.in == In::null)
        return devnull(O_RDONLY);
    int p[2];
    // Nobody reads yet during the write, so input beyond a pipe's usual 65536 bytes would block
    // here for good; it is refused instead.
    if (r.input.size() > 65536 || ::pipe2(p, O_CLOEXEC) != 0)
        return {};
    (void)!::write(p[1], r.input.data(), r.input.size());
    if (r.holdinput)
        return {p[0], p[1]};
    ::close(p[1]);
    return {p[0], -1};
}

// The pointers borrow from strings, which must outlive them unchanged; execve needs the closing
// null.
std::vector<char *> pointers(const std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (const std::string &s : strings)
        out.push_back(const_cast<char *>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

pid_t start(const Run &r, const Ends &in, const Ends &out, int err) {
    std::vector<std::string> args{DOSRUN};
    args.insert(args.end(), r.args.begin(), r.args.end());
    // Built before the fork, so that the child has nothing to allocate between fork and execve.
    std::vector<char *> argv = pointers(args), envp = pointers(r.env);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        // dup2 leaves the copies without close-on-exec, so 0, 1 and 2 stay open in the program
        // while the O_CLOEXEC originals go. Status 126 tells of a failed setup, 127 of a failed
        // execve.
        if (::dup2(in.child, 0) < 0 || ::dup2(out.child, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(r.dir.c_str()) != 0)
            ::_exit(126);
        ::execve(DOSRUN, argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Setting -1 makes a second call harmless and lets poll pass over the entry.
void closed(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Appends what fd has to s; false at its end.
bool readinto(int fd, std::string &s) {
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0)
        s.append(buf, (size_t)n);
    // An interrupted read is not the end; any other error is taken as one.
    return n > 0 || (n < 0 && errno == EINTR);
}

// What is in fd, read from its start when it is a file.
std::string readback(int fd) {
    // The child wrote through the same open file, so the shared offset stands after its output
    // until it is moved back.
    std::string all;
    ::lseek(fd, 0, SEEK_SET);
    while (readinto(fd, all)) {
    }
    return all;
}

using Clock = std::chrono::steady_clock;

// Reads standard error (and standard output from a pipe) until both end or the deadline
// passes, then kills the child; input is the pipe's writing end while it is held open.
void gather(const Run &r, pid_t pid, int err, int out, int &input, Clock::time_point deadline,
            Ran &ran) {
    while (err >= 0 || out >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p[2] = {{err, POLLIN, 0}, {out, POLLIN, 0}};
        // The time left is cut to whole milliseconds, so 0.9 ms counts as passed.
        if (left.count() <= 0 || ::poll(p, 2, (int)left.count()) == 0) {
            ::kill(pid, SIGKILL);
            ran.ended = Ran::End::killed;
            break;
        }
        if (p[1].revents && !readinto(out, ran.out))
            closed(out);
        if (!p[0].revents)
            continue;
        if (!readinto(err, ran.err)) {
            closed(err);
            continue;
        }
        if (r.onerr)
            r.onerr(pid, ran.err);
        // input is open here only if holdinput was given, so the call is never on an empty
        // function. Closing it gives the program its end of input.
        if (input >= 0 && r.holdinput(ran.err))
            closed(input);
    }
    closed(err);
    closed(out);
}

} // namespace

Ran run(const Run &r) {
    Ends in = stdinfor(r), out = stdoutfor(r.out);
    int err[2];
    Ran ran;
    if (in.child < 0 || out.child < 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return ran;
    auto begun = Clock::now();
    pid_t pid = start(r, in, out, err[1]);
    ::close(in.child);
    ::close(err[1]);
    // For a file both ends are equal and stay open for readback().
    if (out.child != out.back)
        ::close(out.child); // a pipe's reader sees its end when the child's end closes
    if (pid < 0) {
        for (int fd : {err[0], in.back, out.back})
            closed(fd);
        return ran;
    }
    auto deadline = begun + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(r.deadline));
    gather(r, pid, err[0], r.out == Out::pipe ? out.back : -1, in.back, deadline, ran);
    closed(in.back);
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    ran.seconds = std::chrono::duration<double>(Clock::now() - begun).count();
    // A child ended by SIGKILL (9) gives 137.
    ran.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    // The deadline's own SIGKILL also shows as a signal, so killed is kept.
    if (ran.ended != Ran::End::killed && WIFSIGNALED(ws))
        ran.ended = Ran::End::signalled;
    if (r.out == Out::file) {
        ran.out = readback(out.back);
        ::close(out.back);
    }
    return ran;
}

Ran run(const std::vector<std::string> &args, const std::string &input) {
    Run r{args};
    r.input = input;
    return run(r);
}

std::unique_ptr<term::Session> pty(const Run &r) {
    // This constructor takes the program apart from its arguments; the other takes a full argv and
    // the input.
    if (r.in == In::terminal)
        return std::make_unique<term::Session>(DOSRUN, r.dir, r.env, r.cols, r.rows, r.args);
    std::vector<std::string> argv{DOSRUN};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    return std::make_unique<term::Session>(argv, r.dir, r.env, r.input, r.cols, r.rows);
}

std::unique_ptr<term::Session> pty(const std::vector<std::string> &args) {
    Run r{args};
    r.in = In::terminal;
    return pty(r);
}

std::unique_ptr<term::Session> pty(const std::vector<std::string> &args, const std::string &input) {
    Run r{args};
    r.input = input;
    return pty(r);
}

bool keysheld(term::Session &s) {
    for (int i = 0; i < 1000; i++) {
        termios t{};
        // A failed tcgetattr counts as not ready yet; 1000 tries 10 ms apart make the 10 s.
        if (::tcgetattr(s.terminal(), &t) == 0 && !(t.c_lflag & ICANON))
            return true;
        ::usleep(10000);
    }
    return false;
}

int exitcode(term::Session &s) {
    int ws = s.finish();
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

} // namespace dp
