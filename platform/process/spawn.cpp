// Program start in wait mode: lookup, command line, environment, then start and wait. The
// first step that fails ends the start with -1 and its error number.

#include "files/disks.h"
#include "files/keyboard.h"
#include "dos.h"
#include "process/program.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace dos {
namespace host {

int cmdtail(const std::vector<const char *> &args, std::string &tail) {
    tail.clear();
    for (const char *a : args) {
        tail += ' ';
        tail += a;
    }
    return tail.size() > 126 ? enomem : 0;
}

int envblock(char *const *env, const std::string &program, size_t &size) {
    size = 1 + 2 + program.size() + 1; // the closing zero, the count of 1, the program path
    for (char *const *e = env; *e; e++)
        size += std::strlen(*e) + 1;
    return size >= 8192 ? enomem : 0;
}

int exitstatus(int ws) {
    if (WIFSIGNALED(ws))
        return (WTERMSIG(ws) == SIGINT ? 1 : 2) << 8;
    return WEXITSTATUS(ws) & 0xFF;
}

// Errors that the start itself reports; anything else has no DOS number.
static int starterror(int hosterr) {
    int n = doserror(hosterr);
    switch (n) {
    case enoent:
    case emfile:
    case eacces:
    case enomem:
    case einval:
    case e2big:
    case enoexec:
        return n;
    default:
        return -1;
    }
}

// Ignores SIGINT and SIGQUIT while a child runs, so that Ctrl-C ends the child only.
class Shielded {
  public:
    Shielded() {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        ::sigaction(SIGINT, &ign, &oldint);
        ::sigaction(SIGQUIT, &ign, &oldquit);
    }
    ~Shielded() {
        ::sigaction(SIGINT, &oldint, nullptr);
        ::sigaction(SIGQUIT, &oldquit, nullptr);
    }

  private:
    struct sigaction oldint {};
    struct sigaction oldquit {};
};

static int startwait(const Program &prog, const std::vector<const char *> &argv) {
    Resolved cwd;
    if (int err = resolve(".", cwd)) {
        errnum = err;
        return -1;
    }
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.host.c_str());
    posix_spawnattr_init(&attr);
    sigset_t def;
    sigemptyset(&def);
    sigaddset(&def, SIGINT);
    sigaddset(&def, SIGQUIT);
    sigaddset(&def, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &def);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    std::fflush(nullptr); // what the installer wrote comes out ahead of the child's output
    Shielded shield;
    Lent lent; // a host program does its own line input
    pid_t pid;
    int rc = ::posix_spawn(&pid, prog.host.c_str(), &fa, &attr,
                           const_cast<char *const *>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errnum = starterror(rc);
        return -1;
    }
    int ws;
    while (::waitpid(pid, &ws, 0) < 0)
        if (errno != EINTR) {
            errnum = starterror(errno);
            return -1;
        }
    return exitstatus(ws);
}

} // namespace host

int spawnlp(int mode, const char *path, const char *arg0, ...) {
    std::vector<const char *> argv{arg0};
    va_list ap;
    va_start(ap, arg0);
    while (const char *a = va_arg(ap, const char *))
        argv.push_back(a);
    va_end(ap);

    host::Program prog;
    std::string tail;
    size_t envsize;
    int err = mode != P_WAIT ? einval : host::lookup(path, prog);
    if (!err)
        err = host::cmdtail({argv.begin() + 1, argv.end()}, tail);
    if (!err)
        err = host::envblock(environ, prog.dos, envsize);
    if (err) {
        errnum = err;
        return -1;
    }
    argv.push_back(nullptr);
    return host::startwait(prog, argv);
}

} // namespace dos
