/*
 * Gives tests a throwaway directory tree to work in and ways to run child processes whose exit
 * status, output and error text are captured. A tree is made on construction and removed on
 * destruction, and its methods take paths relative to its root. Preload and Install build on such
 * a tree: the latter fills it with shell scripts that log their runs to a file in the tree and
 * take their exit status from another. Both spawn and run go through forked, which feeds input,
 * starts the child, collects its error text until end of file and then reaps it.
 */
#include "fixture.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fx {

namespace {

// The tests run apart from the terminal they were started from, as without one: a DOS
// program's screen would go to the controlling terminal, over what the terminal shows and
// with a note on standard error where it is under 80 x 25. Tests of a terminal make their own
// pseudo-terminal. A session's leader keeps it, as giving it up would hang up the session.
const bool detached = [] {
    int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    // The open fails when the process has no controlling terminal, so there is nothing to give up.
    if (fd < 0)
        return true;
    if (::getsid(0) != ::getpid())
        ::ioctl(fd, TIOCNOTTY);
    ::close(fd);
    return true;
}();

} // namespace

// Needed where a child gets a replaced environment, as in run. Unset variables are left out rather
// than passed as empty.
void carried(std::vector<std::string> &env) {
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "LD_LIBRARY_PATH",
                             "ZOZOROZU_ENGINE_VERSION"})
        if (const char *v = std::getenv(name))
            env.push_back(std::string(name) + "=" + v);
}

std::string bindir() {
    return ZOZOROZU_BIN_DIR;
}

Tree::Tree() {
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zozorozu-test-XXXXXX";
    char real[PATH_MAX];
    // mkdtemp fills in the X's within tmpl itself. realpath then resolves symbolic links, so paths
    // built from dir match what /bin/pwd prints in a child.
    if (!::mkdtemp(tmpl.data()) || !::realpath(tmpl.c_str(), real))
        throw std::runtime_error("mkdtemp failed");
    dir = real;
}

Tree::~Tree() {
    // Read-only files and directories a test made must not keep the tree alive.
    std::error_code ec;
    // A directory gets its owner bits before the iterator steps into it, so one made unreadable
    // can still be walked.
    for (auto &e : fs::recursive_directory_iterator(dir, ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
}

std::string Tree::at(const std::string &rel) const {
    return dir + "/" + rel;
}

void Tree::mkdir(const std::string &rel) const {
    fs::create_directories(at(rel));
}

void Tree::write(const std::string &rel, const std::string &text, unsigned mode) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    // The temporary stream is flushed and closed at the end of this statement. The explicit chmod
    // after it makes the mode exact whatever the umask, and also for a file that existed before.
    std::ofstream(at(rel), std::ios::binary | std::ios::trunc) << text;
    ::chmod(at(rel).c_str(), mode);
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string Tree::slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Tree::read(const std::string &rel) const {
    return slurp(at(rel));
}

bool Tree::exists(const std::string &rel) const {
    struct stat st;
    // lstat doesn't follow links, so a dangling link counts as existing.
    return ::lstat(at(rel).c_str(), &st) == 0;
}

void Tree::link(const std::string &rel, const std::string &target) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    if (::symlink(target.c_str(), at(rel).c_str()) != 0)
        throw std::runtime_error("symlink failed: " + rel);
}

void Tree::fifo(const std::string &rel) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    if (::mkfifo(at(rel).c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo failed: " + rel);
}

// Adds 23-character components until at least length characters follow from: a length of 50 takes
// three, 69 characters. The path returned is relative to the tree.
std::string Tree::deep(const std::string &from, size_t length) const {
    std::string rel = from;
    while (rel.size() - from.size() < length)
        rel += "/Distribution-Directory";
    mkdir(rel);
    return rel;
}

std::vector<std::string> Tree::list(const std::string &rel) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto &e : fs::directory_iterator(at(rel), ec))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified, so sorting makes the result comparable. A missing directory
    // gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> Tree::snapshot(const std::vector<std::string> &exclude) const {
    std::map<std::string, std::string> snap;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::end(it); it.increment(ec)) {
        std::string rel = fs::relative(it->path(), dir).string();
        if (std::find(exclude.begin(), exclude.end(), rel) != exclude.end()) {
            // Without this, an excluded directory would be skipped but its contents still
            // recorded.
            it.disable_recursion_pending();
            continue;
        }
        struct stat st;
        ::lstat(it->path().c_str(), &st);
        std::string kind = S_ISDIR(st.st_mode) ? "dir" : S_ISLNK(st.st_mode) ? "link" : "file";
        // The mode is printed in decimal: a file of mode 0644 holding "x" becomes "file 420 x".
        snap[rel] = kind + " " + std::to_string(st.st_mode & 07777) + " " +
                    (kind == "file" ? read(rel) : "");
    }
    return snap;
}

Preload::Preload(const std::string &lib) {
    // The loader splits LD_PRELOAD at spaces and colons. Going through the link keeps such
    // characters in the library's own path out of the setting.
    link("lib.so", lib);
}

std::string Preload::setting() const {
    return "LD_PRELOAD=" + at("lib.so");
}

Install::Install() {
    mkdir("c/INST");
    mkdir("d");
    // When run, this copies pkg into TAVRINK1 under its working directory. The shell expands the *
    // then, so files a test adds to pkg beforehand are copied too, and -p keeps the scripts
    // executable.
    standin("c/INST/zedezur.exe", "zedezur",
            "/bin/mkdir -p TAVRINK1 && /bin/cp -p " + at("pkg") + "/* TAVRINK1/\n");
    standin("pkg/vizav.exe", "vizav", "/bin/cp put-kelm.lsp put-kelm.bi4\n");
    standin("pkg/zovo_d.exe", "zovo_d", "echo stamped >>put-kelm.bi4\n");
    write("pkg/vizav.mid", "mid\n");
    write("pkg/vizav.ini", "ini\n");
    write("pkg/kelm0.bi4", "kelm0\n");
}

std::string Install::drives() const {
    return "C=" + at("c") + ";D=" + at("d");
}

std::vector<std::string> Install::log() const {
    std::vector<std::string> lines;
    std::istringstream s(read("log.txt"));
    for (std::string line; std::getline(s, line);)
        lines.push_back(line);
    return lines;
}

void Install::standin(const std::string &rel, const std::string &name,
                      const std::string &body) const {
    // Absolute tool paths: a test's PATH may well be a DOS one.
    std::string status = at("status/" + name);
    // The run is logged before body, and the status file is looked at after it, so a run told to
    // fail still leaves its files. With "3" in status/vizav, vizav exits 3; without that file the
    // exit is 0, whatever body returned. The body must end in a newline, as the test follows it
    // directly.
    write(rel,
          "#!/bin/sh\n"
          "ulimit -S -f unlimited\n" // a size limit set for the installer is not theirs
          "echo \"" +
              name + "|$(/bin/pwd)|$*\" >>" + at("log.txt") + "\n" + body + "[ -f " + status +
              " ] && exit $(/bin/cat " + status +
              ")\n"
              "exit 0\n",
          0755);
}

// Loops because write may take less than asked. Closing the descriptor is what gives the reader
// its end of file.
static void feed(int fd, const std::string &input) {
    for (size_t done = 0; done < input.size();) {
        ssize_t n = ::write(fd, input.data() + done, input.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}

static std::string drain(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, n);
    ::close(fd);
    return text;
}

// A temporary file, already unlinked, for a child's output.
static int scratch() {
    char tmpl[] = "/tmp/zozorozu-out-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    ::unlink(tmpl);
    return fd;
}

// The child shares this descriptor's file offset, so after its writes the offset stands at the
// end.
static std::string rewound(int fd) {
    ::lseek(fd, 0, SEEK_SET);
    return drain(fd);
}

Child forked(const std::function<void()> &fn, const std::string &input,
             const std::function<void(int pid, const std::string &err)> &onerr) {
    int in[2], err[2];
    // Nothing reads the pipe while it is being filled, so input beyond its capacity, 65536 bytes
    // by default on Linux, would block for good.
    if (input.size() > 65536 || ::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    feed(in[1], input); // whole before the child starts: it finds all of it there at once
    // With a file for output, the child can't stall on a full pipe while the parent is reading the
    // error text.
    int out = scratch();
    pid_t pid = ::fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on the copies, so 0, 1 and 2 survive an exec while the
        // originals close.
        if (::dup2(in[0], 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err[1], 2) < 0)
            ::_exit(126);
        fn();
        std::exit(0);
    }
    ::close(in[0]);
    ::close(err[1]);
    Child c;
    char buf[4096];
    // Ends once every holder of the write end has closed it, which is why the parent closed its
    // own copy first. onerr gets all the text so far, not just the new piece, and can act on the
    // child by its pid.
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) {
        c.err.append(buf, (size_t)n);
        if (onerr)
            onerr(pid, c.err);
    }
    ::close(err[0]);
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
    c.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    c.out = rewound(out);
    return c;
}

Child spawn(const std::vector<std::string> &argv, const std::string &cwd,
            const std::vector<std::string> &env, const std::string &program,
            const std::string &input,
            const std::function<void(int pid, const std::string &err)> &onerr) {
    std::vector<std::string> vars = env; // putenv keeps the strings themselves
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const char *file = program.empty() ? args[0] : program.c_str();
    // The child keeps this process's environment with env laid over it, so a PATH in env decides
    // where execvp looks. Setup failure exits 126, a failed exec 127.
    return forked(
        [&] {
            ::setsid();
            if (::chdir(cwd.c_str()) != 0)
                ::_exit(126);
            for (std::string &v : vars)
                ::putenv(v.data());
            ::execvp(file, args.data());
            ::_exit(127);
        },
        input, onerr);
}

std::vector<std::string> keys(const std::map<std::string, std::string> &m) {
    std::vector<std::string> out;
    for (const auto &e : m)
        out.push_back(e.first);
    return out;
}

time_t local(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime work out whether daylight saving time applies at that date.
    tm.tm_isdst = -1;
    return ::mktime(&tm);
}

std::string upper(std::string s) {
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Makes text comparable regardless of case and DOS line ends: "Ab\r\n" becomes "AB\n".
std::string folded(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return upper(s);
}

Result run(const std::string &cwd, const std::string &input, const std::vector<std::string> &env,
           const std::function<void()> &inchild) {
    std::string prog = bindir() + "/zozorozu";
    std::vector<std::string> all = env;
    carried(all);
    // Pointers are taken once all is complete, since adding to it later could move the strings.
    std::vector<char *> envp;
    for (auto &e : all)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    // Unlike spawn, the program sees env and the carried variables and nothing else of this
    // process's environment. inchild runs last before the exec, already in cwd and in the new
    // session.
    Child c = forked(
        [&] {
            ::setsid();
            if (::chdir(cwd.c_str()) != 0)
                ::_exit(126);
            if (inchild)
                inchild();
            char *argv[] = {const_cast<char *>(prog.c_str()), nullptr};
            ::execve(prog.c_str(), argv, envp.data());
            ::_exit(127);
        },
        input);
    // Result is filled by position, with the error text ahead of the output.
    return {c.status, c.err, c.out};
}

} // namespace fx
