/*
 * Runs one DOS command in a headless DOSBox child and collects what it leaves behind. run() builds
 * a temporary Harness directory, writes the batch, any input and the configuration there, then
 * lets dosbox() fork, execute and poll the child. The output and the errorlevel come back as files
 * in that directory, so they are read while the Harness is still alive. A failed run keeps ran
 * false and puts the reason and the log in why.
 */
#include "dosbox.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace dosbox {

namespace {

// A file that cannot be opened gives an empty string; run() counts on this when the batch did not
// get as far as writing RC.TXT.
std::string slurp(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void put(const fs::path &p, const std::string &text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// The harness's own directory: D: (the batch, the output, the errorlevel), DOSBox's home (it
// writes a configuration there) and its log. Removed at the end of the run.
struct Harness {
    fs::path dir;
    Harness() {
        char tmpl[] = "/tmp/zozorozu-dosbox-XXXXXX";
        // mkdtemp writes the unique suffix over the X's, hence a local array instead of a literal.
        if (::mkdtemp(tmpl))
            dir = tmpl;
        fs::create_directories(dir / "d");
        fs::create_directories(dir / "home");
    }
    ~Harness() {
        // The error_code form reports a failure without throwing, which a destructor must not do.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Harness(const Harness &) = delete;
    Harness &operator=(const Harness &) = delete;
};

// Batch lines end in CR LF, as DOS writes them.
std::string batch(const std::string &command, bool input, const std::vector<std::string> &sets) {
    std::string b = "@ECHO OFF\r\n";
    for (auto &s : sets)
        b += "SET " + s + "\r\n";
    b += command + " > D:\\OUT.TXT" + (input ? " < D:\\IN.TXT" : "") + "\r\n";
    // One x for each n up to the errorlevel, then a y to show the batch got through.
    for (int n = 1; n <= 255; n++)
        b += "IF ERRORLEVEL " + std::to_string(n) + " ECHO x>>D:\\RC.TXT\r\n";
    b += "ECHO y>>D:\\RC.TXT\r\n";
    return b;
}

std::string conf(const std::string &disk, const fs::path &d, const Setup &s) {
    std::ostringstream c;
    c << "[sdl]\noutput=surface\n"
      << "[dosbox]\nmemsize=" << s.memsize << "\n"
      << "[cpu]\ncore=" << s.core << "\ncycles=" << s.cycles << "\n"
      << "[mixer]\nnosound=true\n"
      << "[speaker]\npcspeaker=false\n"
      << "[autoexec]\n"
      << "mount c \"" << disk << "\"\n"
      << "mount d \"" << d.string() << "\"\n";
    if (!s.floppy.empty())
        c << "imgmount a \"" << s.floppy << "\" -t floppy\n";
    // CALL brings control back after the batch, so that exit is reached and DOSBox ends by itself.
    c << "c:\ncall D:\\RUN.BAT\nexit\n";
    return c.str();
}

// Starts DOSBox on the configuration, headless, and waits for it at most timeout seconds.
// Returns its wait status, or -1 when it had to be killed; sets the time it took and its
// peak memory.
int dosbox(const Harness &h, const Setup &s, Result &res) {
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
        std::string v = *e;
        // rfind(prefix, 0) is 0 for a string that starts with prefix, so a variable is kept when
        // all three results are nonzero.
        if (v.rfind("HOME=", 0) && v.rfind("SDL_VIDEODRIVER=", 0) && v.rfind("SDL_AUDIODRIVER=", 0))
            env.push_back(v);
    }
    env.push_back("HOME=" + (h.dir / "home").string());
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back("SDL_AUDIODRIVER=dummy");
    // Pointers are taken once env has its last entry, since a growing vector would move the
    // strings.
    std::vector<char *> envp;
    for (auto &v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string conffile = (h.dir / "dosbox.conf").string();
    std::string log = (h.dir / "log.txt").string();
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    // The child leads its own process group, so the timeout can kill whatever it started too. Exit
    // 126 means that its descriptors could not be set up, 127 that dosbox could not be executed.
    if (pid == 0) {
        ::setpgid(0, 0);
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = ::open("/dev/null", O_RDONLY);
        if (fd < 0 || null < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0 || ::dup2(null, 0) < 0)
            ::_exit(126);
        char *argv[] = {(char *)"dosbox", (char *)"-conf", conffile.data(), nullptr};
        ::execvpe("dosbox", argv, envp.data());
        ::_exit(127);
    }
    auto end = start + std::chrono::seconds(s.timeout);
    for (;;) {
        int ws = 0;
        rusage ru{};
        pid_t r = ::wait4(pid, &ws, WNOHANG, &ru);
        if (r == pid) {
            res.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            res.peak = ru.ru_maxrss;
            return ws;
        }
        if (r < 0 && errno != EINTR)
            return -1;
        // The pid is killed as well as the group, for a child that has not made its group yet;
        // waitpid then reaps it.
        if (std::chrono::steady_clock::now() > end) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &ws, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

bool present() {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/dosbox").c_str(), X_OK) == 0)
            return true;
    return false;
}

Result run(const std::string &disk, const std::string &command, const std::string &input,
           const std::vector<std::string> &sets, const Setup &setup) {
    Result res;
    Harness h;
    fs::path d = h.dir / "d";
    put(d / "RUN.BAT", batch(command, !input.empty(), sets));
    if (!input.empty())
        put(d / "IN.TXT", input);
    put(h.dir / "dosbox.conf", conf(disk, d, setup));
    int ws = dosbox(h, setup, res);
    std::string rc = slurp(d / "RC.TXT");
    res.out = slurp(d / "OUT.TXT");
    // -1 is tested first because it is no real wait status. A dosbox that could not be executed
    // shows up below as 32512, which is 127 * 256.
    if (ws == -1)
        res.why = "dosbox did not end within " + std::to_string(setup.timeout) + " s";
    else if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0)
        res.why = "dosbox failed (wait status " + std::to_string(ws) + ")";
    else if (rc.empty() || rc.find('y') == std::string::npos)
        res.why = "the batch did not get through";
    if (!res.why.empty()) {
        res.why += "; its log:\n" + slurp(h.dir / "log.txt");
        return res;
    }
    res.ran = true;
    // Counting the x's passes over the CR LF of each line and the final y.
    res.code = 0;
    for (char c : rc)
        res.code += c == 'x';
    return res;
}

} // namespace dosbox
