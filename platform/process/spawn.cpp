// Program start in wait mode: lookup, command line, environment, then start and wait. The
// first step that fails ends the start with -1 and its error number.

#include "dos.h"
#include "doserr.h"
#include "files/disks.h"
#include "files/image.h"
#include "files/written.h"
#include "machine/machine.h"
#include "process/program.h"
#include "screen/keyboard.h"
#include "settings.h"
#include "sys.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    int n = crterrno(hosterr);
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

// Ignores SIGINT and SIGQUIT while a child runs, so that Ctrl-C ends the child only. SIGCHLD
// is at its default meanwhile: ignored, as a parent may hand it on, it would leave no status
// to wait for.
class Shielded {
  public:
    Shielded() {
        struct sigaction act {};
        sigemptyset(&act.sa_mask);
        act.sa_handler = SIG_IGN;
        sys::sigaction(SIGINT, &act, &oldint);
        sys::sigaction(SIGQUIT, &act, &oldquit);
        act.sa_handler = SIG_DFL;
        sys::sigaction(SIGCHLD, &act, &oldchld);
    }
    ~Shielded() {
        sys::sigaction(SIGINT, &oldint, nullptr);
        sys::sigaction(SIGQUIT, &oldquit, nullptr);
        sys::sigaction(SIGCHLD, &oldchld, nullptr);
    }

  private:
    struct sigaction oldint {};
    struct sigaction oldquit {};
    struct sigaction oldchld {};
};

int runhost(const Program &prog, const std::vector<const char *> &argv) {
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
    int rc;
    do
        rc = sys::posix_spawn(&pid, prog.host.c_str(), &fa, &attr,
                              const_cast<char *const *>(argv.data()), environ);
    while (rc == EINTR);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errnum = starterror(rc);
        return -1;
    }
    int ws;
    while (sys::waitpid(pid, &ws, 0) < 0)
        if (errno != EINTR) {
            errnum = starterror(errno);
            return -1;
        }
    return exitstatus(ws);
}

// An image that cannot be had is a file that cannot be read (5), unless the host says it is
// gone or that the process is out of handles or memory.
static int imageerror(int hosterr) {
    int n = starterror(hosterr);
    return n == enoent || n == emfile || n == enomem ? n : eacces;
}

// Reads into image from its offset got up to its size; false with err set on a read error.
static bool readimage(int fd, std::vector<uint8_t> &image, size_t &got, int &err) {
    while (got < image.size()) {
        ssize_t n = sys::read(fd, image.data() + got, image.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = imageerror(errno);
            return false;
        }
        if (n == 0)
            break;
        got += (size_t)n;
    }
    return true;
}

// Opens the image at host without ever blocking: only a regular file is opened (a FIFO,
// device, socket or directory is 5), and the file opened must be the one examined.
static int openimage(const std::string &host, struct stat &st, int &err) {
    if (sys::stat(host.c_str(), &st) != 0) {
        err = imageerror(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        err = eacces;
        return -1;
    }
    int fd;
    while ((fd = sys::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) < 0 &&
           errno == EINTR) {
    }
    struct stat now {};
    if (fd < 0 || sys::fstat(fd, &now) != 0) {
        err = imageerror(errno);
        if (fd >= 0)
            sys::close(fd);
        return -1;
    }
    if (!S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        sys::close(fd);
        err = eacces;
        return -1;
    }
    st = now;
    return fd;
}

int programkind(const Program &prog, std::vector<uint8_t> &image, int &err) {
    if (imagepath(prog.host))
        return imageprogram(prog.host, image, err);
    struct stat st {};
    int fd = openimage(prog.host, st, err);
    if (fd < 0)
        return -1;
    // The first bytes tell the kind; only a DOS image is read whole, and more than memory
    // holds is refused without reading it all.
    size_t got = 0;
    image.resize(st.st_size < 4 ? (size_t)st.st_size : 4);
    bool ok = readimage(fd, image, got, err);
    bool elf =
        got >= 4 && image[0] == 0x7F && image[1] == 'E' && image[2] == 'L' && image[3] == 'F';
    bool script = got >= 2 && image[0] == '#' && image[1] == '!';
    if (ok && !elf && !script && got == image.size()) {
        image.resize(st.st_size > 0x100000 ? 0x100001 : (size_t)st.st_size);
        ok = readimage(fd, image, got, err);
    }
    sys::close(fd);
    image.resize(got);
    if (!ok)
        return -1;
    if (elf || script)
        return dosmade(st) ? 2 : 0;
    return 1;
}

std::string dosenvironment(char *const *env) {
    std::string out;
    for (char *const *e = env; *e; e++) {
        if (std::strncmp(*e, "PATH=", 5) == 0 && settings().haspath) {
            out += "PATH=";
            for (size_t i = 0; i < settings().path.size(); i++)
                out += (i ? ";" : "") + settings().path[i];
        } else {
            out += *e;
        }
        out += '\0';
    }
    return out;
}

} // namespace host

static std::string lastend; // why the last program ended abnormally

// The current disk and every disk's current directory, put back when the started program
// ends, however it ends: a child cannot move the installer.
class Placed {
  public:
    Placed() {
        host::waiting().push_back(host::disks());
    }
    ~Placed() {
        host::Disks &d = host::disks();
        const host::Disks &was = host::waiting().back();
        d.current = was.current;
        for (int i = 0; i < 26; i++) {
            d.disk[i].cwd = was.disk[i].cwd;
            d.disk[i].plaincwd = was.disk[i].plaincwd;
        }
        host::waiting().pop_back();
    }
};

const char *endreason() {
    return lastend.c_str();
}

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
    std::vector<uint8_t> image;
    int kind = host::programkind(prog, image, err);
    if (kind < 0 || kind == 2) {
        errnum = kind < 0 ? err : eacces; // what a DOS program wrote never runs on the host
        return -1;
    }
    lastend.clear();
    Placed placed;
    if (kind == 1) {
        int status = machine::run(image, prog.dos, tail, host::dosenvironment(environ));
        lastend = machine::endreason();
        return status;
    }
    argv.push_back(nullptr);
    return host::runhost(prog, argv);
}

} // namespace dos
