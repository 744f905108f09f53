/*
 * Starts dosrun on the test programs and gathers what it leaves, through a term::Session for a
 * pseudo-terminal or through plain pipes. The public piped() and pipedwith() forms choose the
 * directory, environment and standard output, then call the piped() in the unnamed namespace. That
 * one forks, writes the input, collects standard error until it ends or ten seconds pass, and
 * reaps the child before it reads standard output back.
 */
#include "dosterm.h"

#include "fixture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace dt {

const std::string programs = DOS_PROGRAMS_DIR;

std::vector<std::string> environment(const std::vector<std::string> &more) {
    // DOSDRIVES has to stay first: the piped() that takes a directory replaces env[0].
    std::vector<std::string> env{"DOSDRIVES=C=" + programs, "DOSSPEAKER=none", "LANG=C.UTF-8",
                                 "LC_ALL=C.UTF-8"};
    env.insert(env.end(), more.begin(), more.end());
    fx::carried(env);
    return env;
}

std::unique_ptr<term::Session> pty(const std::vector<std::string> &args) {
    return std::make_unique<term::Session>(DOSRUN, programs, environment(), 80, 25, args);
}

std::unique_ptr<term::Session> pty(const std::vector<std::string> &args, const std::string &input) {
    std::vector<std::string> argv{DOSRUN};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<term::Session>(argv, programs, environment(), input);
}

bool keysheld(term::Session &s) {
    // 1000 looks 10 ms apart make the 10 seconds. ICANON off means that the terminal has stopped
    // collecting whole lines.
    for (int i = 0; i < 1000; i++) {
        termios t{};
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

namespace {

// Standard output for the child and where the test reads it back (-1 where it does not).
struct Stdout {
    int child = -1, back = -1;
};

Stdout stdoutfor(Out how) {
    int p[2];
    // The file loses its name at once and lives on through its descriptor. Child and test use that
    // one descriptor, which is why child equals back here.
    if (how == Out::file) {
        char name[] = "/tmp/dosrun-out-XXXXXX";
        int fd = ::mkostemp(name, O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name);
        return {fd, fd};
    }
    if (::pipe2(p, O_CLOEXEC) != 0)
        return {};
    if (how == Out::pipe)
        return {p[1], p[0]};
    ::close(p[0]);
    // With the read end closed before the fork, the program's writes meet a broken pipe from the
    // start.
    return {p[1], -1};
}

// What is in fd, read from its start when it is a file.
std::string readback(int fd) {
    std::string all;
    // The child's writes left the shared file offset at the end, so it is moved back to 0; on a
    // pipe the seek fails and changes nothing.
    if (fd < 0)
        return all;
    ::lseek(fd, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        all.append(buf, (size_t)n);
    ::close(fd);
    return all;
}

Ran piped(const std::string &dir, const std::vector<std::string> &env,
          const std::vector<std::string> &args, const std::string &input,
          const std::function<void(pid_t, const std::string &)> &onerr, Out how = Out::file) {
    int in[2], err[2];
    Stdout out = stdoutfor(how);
    // A descriptor that cannot be made gives the default Ran, with code -1.
    if (out.child < 0 || ::pipe(in) != 0 || ::pipe(err) != 0)
        return {};
    std::vector<char *> argv{const_cast<char *>(DOSRUN)}, envp;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::dup2(in[0], 0);
        ::dup2(err[1], 2);
        ::dup2(out.child, 1);
        ::close(in[1]);
        ::close(err[0]);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        ::execve(DOSRUN, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(err[1]);
    if (out.child != out.back)
        ::close(out.child); // a pipe's reader sees its end when the child's end closes
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    Ran r;
    char buf[4096];
    // A program that does not end is killed after 10 s: a test of it fails, never hangs.
    auto deadline = start + std::chrono::seconds(10);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{err[0], POLLIN, 0};
        // poll waits no longer than the time left, and 0 means that it ran out. The loop then
        // leaves for waitpid below, which reaps the killed child.
        if (left.count() <= 0 || ::poll(&p, 1, (int)left.count()) == 0) {
            ::kill(pid, SIGKILL);
            r.killed = true;
            break;
        }
        ssize_t n = ::read(err[0], buf, sizeof buf);
        // 0 is the end of standard error, reached when the last holder of its write end has closed
        // it.
        if (n <= 0)
            break;
        r.err.append(buf, (size_t)n);
        if (onerr)
            onerr(pid, r.err);
    }
    r.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(err[0]);
    int ws;
    ::waitpid(pid, &ws, 0);
    // A signal shows as it does in a shell: SIGKILL gives 128 + 9 = 137.
    r.code = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = readback(out.back);
    return r;
}

} // namespace

Ran piped(const std::vector<std::string> &args, const std::string &input,
          const std::function<void(pid_t, const std::string &)> &onerr) {
    return piped(programs, environment(), args, input, onerr);
}

Ran piped(const std::vector<std::string> &args, Out out) {
    return piped(programs, environment(), args, "", {}, out);
}

Ran pipedwith(const std::vector<std::string> &env, const std::vector<std::string> &args,
              const std::string &input,
              const std::function<void(pid_t, const std::string &)> &onerr) {
    return piped(programs, env, args, input, onerr);
}

Ran piped(const std::string &dir, const std::vector<std::string> &more,
          const std::vector<std::string> &args, const std::string &input) {
    std::vector<std::string> env = environment(more);
    env[0] = "DOSDRIVES=C=" + dir;
    return piped(dir, env, args, input, {});
}

} // namespace dt
