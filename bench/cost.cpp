// The installer's own cost, outside its cue delays and its children, in a pseudo-terminal of
// 80 x 25:
//
//   title     start to title: from the fork of the installer to the title on its terminal
//             (fork, exec and dynamic linking included), and its CPU time up to then;
//   speakers  whole runs for each speaker setting: start to title, the CPU time of the
//             installer's own process (which holds neither the children, processes of their
//             own, nor the cue delays' sleeps, but does hold their wakes, measured apart and
//             taken off) and its peak resident memory;
//   sizes     whole runs with 10, 100 and 1000 more files in the directories the run looks
//             its programs up in, and starts with a PATH of as many directories on a disk;
//   floor     the installer beside bench/floor, the same run with only the system calls it
//             needs (asked for by name only, with the two programs);
//   starts    one program start through the DOS lookup against a direct posix_spawn of the
//             same program, in turns: the installer's own case, then PATHs and directories of
//             10, 100 and 1000 entries (this is the platform as linked into this benchmark).
//
//   cost ZOZOROZU[,ZOZOROZU...] PACKAGE_DIR [RUNS [SECTION...]]
//
// Several installers are measured in turns, run by run, so that a change in the machine's
// load falls on each alike. PACKAGE_DIR holds the package's zedezur.exe.

#include "dos.h"
#include "fixture.h"
#include "process/program.h"
#include "settings.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern char **environ;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A series of measurements, shown as its median and quartiles.
struct Series {
    std::vector<double> v;

    void add(double x) {
        v.push_back(x);
    }
    double at(double q) const {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[(size_t)(q * (double)(s.size() - 1) + 0.5)];
    }
    double median() const {
        return at(0.5);
    }
};

void touch(const fs::path &p) {
    std::ofstream(p) << "x\n";
}

// n files named as the unpacker names its own, in lower case.
void fill(const fs::path &dir, int n) {
    fs::create_directories(dir);
    for (int i = 0; i < n; i++)
        touch(dir / ("file" + std::to_string(i) + ".dat"));
}

// ---- Runs of the installer -------------------------------------------------------------------

// Disk C with the distribution directory INST and the package's unpacker in it, disk D empty;
// then files more files in D:\ and in D:\TAVRINK1, where the run looks its tools up, and a
// host-style PATH of dirs more directories on C (translated at start).
struct Install {
    fx::Tree t;
    std::string path = "/usr/bin:/bin";

    Install(const std::string &package, int files = 0, int dirs = 0) {
        fs::create_directories(fs::path(t.dir) / "c/INST");
        fs::create_directories(fs::path(t.dir) / "d");
        fs::copy_file(package + "/zedezur.exe", fs::path(t.dir) / "c/INST/zedezur.exe");
        if (files > 0) {
            fill(fs::path(t.dir) / "d", files);
            fill(fs::path(t.dir) / "d/TAVRINK1", files);
        }
        std::string entries;
        for (int i = 0; i < dirs; i++) {
            fs::path bin = fs::path(t.dir) / "c" / ("BIN" + std::to_string(i));
            fs::create_directories(bin);
            entries += bin.string() + ":";
        }
        path = entries + path;
    }

    std::vector<std::string> env(const std::string &speaker) const {
        std::string s =
            speaker == "wav" ? "wav:" + (fs::path(t.dir) / "speaker.wav").string() : speaker;
        return {"DOSDRIVES=C=" + (fs::path(t.dir) / "c").string() +
                    ";D=" + (fs::path(t.dir) / "d").string(),
                "DOSSPEAKER=" + s, "PATH=" + path, "LANG=C.UTF-8", "TERM=xterm"};
    }
};

// The installer in a pseudo-terminal of 80 x 25, started in the distribution directory.
class Run {
  public:
    Clock::time_point started;

    // Started by posix_spawn, as a shell could start it: a fork would copy this benchmark,
    // and the exec's tearing down of that copy would count as the installer's time.
    Run(const std::string &prog, const Install &in, const std::string &speaker) {
        std::vector<std::string> env = in.env(speaker);
        std::vector<char *> envp;
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string cwd = (fs::path(in.t.dir) / "c/INST").string();
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ioctl(master, TIOCSWINSZ, &ws);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Opened after the new session is made, the terminal becomes its controlling one.
        posix_spawn_file_actions_addopen(&fa, 0, ptsname(master), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&fa, 0, 1);
        posix_spawn_file_actions_adddup2(&fa, 0, 2);
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        char *argv[] = {const_cast<char *>(prog.c_str()), nullptr};
        started = Clock::now();
        int rc = posix_spawn(&pid, prog.c_str(), &fa, &attr, argv, envp.data());
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) {
            pid = -1;
            throw std::runtime_error("cannot start " + prog);
        }
    }
    ~Run() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
    }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // Reads the terminal until text has appeared on it; false at its end or after 10 s.
    bool await(const std::string &text) {
        while (seen.find(text) == std::string::npos)
            if (!more())
                return false;
        return true;
    }

    void type(const std::string &keys) {
        if (write(master, keys.data(), keys.size()) != (ssize_t)keys.size())
            throw std::runtime_error("cannot type into the terminal");
    }

    // The CPU time of all its threads so far, in ms.
    double cpu() const {
        long long ns = 0;
        for (auto &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
            ns += schedstat(task.path() / "schedstat");
        return ns / 1e6;
    }

    // Its peak resident memory so far, in MiB.
    double peak() const {
        std::ifstream f("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(f, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                return std::atol(line.c_str() + 6) / 1024.0;
        return -1;
    }

    // Reads the terminal to its end and waits for the exit. Returns the CPU time of the whole
    // process in ms, read while it is a zombie (of its main thread: the one it has with the
    // speaker off or recorded), or -1 unless it exited with status 0.
    double finish() {
        while (more())
            ;
        siginfo_t info{};
        if (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0)
            return -1;
        double total = schedstat("/proc/" + std::to_string(pid) + "/schedstat") / 1e6;
        int status;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? total : -1;
    }

  private:
    static long long schedstat(const fs::path &file) {
        std::ifstream f(file);
        long long ns = 0;
        f >> ns; // the first field: time on a CPU
        return ns;
    }

    bool more() {
        pollfd p{master, POLLIN, 0};
        char buf[4096];
        ssize_t n = poll(&p, 1, 10000) > 0 ? read(master, buf, sizeof buf) : -1;
        if (n <= 0)
            return false;
        seen.append(buf, n);
        return true;
    }

    pid_t pid = -1;
    int master = -1;
    std::string seen;
};

const char title[] = "AutoCAD 12";
const char prompt[] = "\xd0\xbd\xd0\xb8\xd1\x8f : ";         // the end of the question
const char completed[] = "\xd1\x88\xd0\xb5\xd0\xbd\xd0\xb0"; // the end of the completion message

// What one run gives; a figure that it did not reach stays negative.
struct Sample {
    double titlewall = -1, titlecpu = -1, cpu = -1, peak = -1;
};

// One run up to the title, or the whole installation, answered with disk D.
Sample once(const std::string &prog, const Install &in, const std::string &speaker, bool whole) {
    Sample s;
    Run r(prog, in, speaker);
    if (!r.await(title))
        return s;
    s.titlewall = ms(Clock::now() - r.started);
    s.titlecpu = r.cpu();
    if (!whole)
        return s;
    if (!r.await(prompt))
        return s;
    r.type("d\r");
    if (!r.await(completed))
        return s;
    double peak = r.peak(), total = r.finish();
    if (total < 0)
        return s;
    s.peak = peak;
    s.cpu = total;
    return s;
}

struct Figures {
    Series titlewall, titlecpu, cpu, peak;

    void add(const Sample &s) {
        for (auto [x, series] :
             {std::pair{s.titlewall, &titlewall}, std::pair{s.titlecpu, &titlecpu},
              std::pair{s.cpu, &cpu}, std::pair{s.peak, &peak}})
            if (x >= 0)
                series->add(x);
    }
};

// The installers compared: each run goes to each of them in turn, so that a change in the
// machine's load falls on all alike.
struct Installers {
    std::vector<std::string> progs;
    std::string package;

    std::vector<Figures> measure(int runs, int files, int dirs, const std::string &speaker,
                                 bool whole) const {
        std::vector<Figures> f(progs.size());
        for (int i = 0; i < runs; i++)
            for (size_t k = 0; k < progs.size(); k++) {
                Install in(package, files, dirs);
                Sample s = once(progs[k], in, speaker, whole);
                if (s.titlewall < 0 || (whole && s.cpu < 0))
                    std::fprintf(stderr, "cost: a run of %s (DOSSPEAKER=%s) did not complete\n",
                                 progs[k].c_str(), speaker.c_str());
                f[k].add(s);
            }
        return f;
    }
};

void show(const std::string &what, const std::vector<Figures> &f, Series Figures::*figure,
          const char *unit) {
    std::printf("%-56s", what.c_str());
    for (auto &one : f) {
        const Series &s = one.*figure;
        if (s.v.empty())
            std::printf("  %26s", "(no run completed)");
        else
            std::printf("  %8.3f %8.3f %8.3f", s.median(), s.at(0.25), s.at(0.75));
    }
    std::printf(" %s\n", unit);
}

// ---- Program starts ----------------------------------------------------------------------

// A start through the DOS lookup and start, and a direct posix_spawn of what it finds.
double dosstart(const char *name) {
    auto t0 = Clock::now();
    int status = dos::spawnlp(dos::P_WAIT, name, name, nullptr);
    if (status != 0)
        throw std::runtime_error(std::string("the DOS start of ") + name + " failed");
    return ms(Clock::now() - t0);
}

double directstart(const std::string &host) {
    auto t0 = Clock::now();
    pid_t pid;
    char *argv[] = {const_cast<char *>(host.c_str()), nullptr};
    int status = -1;
    if (posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv, environ) == 0)
        waitpid(pid, &status, 0);
    if (status != 0)
        throw std::runtime_error("the direct start of " + host + " failed");
    return ms(Clock::now() - t0);
}

// Starts of name, set up by drives, PATH and the start directory, in turns with direct
// starts of the file it must find: up to 30 * runs pairs, fewer past a few seconds.
void startcost(const char *what, const std::string &drives, const char *path,
               const fs::path &startdir, const char *name, const fs::path &program, int runs) {
    std::string err = dos::host::configure(drives.c_str(), "none", path, startdir.string());
    dos::host::Program found;
    if (err.empty() && (dos::host::lookup(name, found) != 0 || found.host != program.string()))
        err = std::string("the lookup of ") + name + " does not find " + program.string();
    if (!err.empty())
        throw std::runtime_error(err);
    Series viados, direct, extra;
    auto until = Clock::now() + std::chrono::seconds(4);
    for (int i = 0; i < 30 * runs && (i < 20 || Clock::now() < until); i++) {
        // Either comes first in turn, so that neither gains from what the other left warm.
        double a, b;
        if (i % 2) {
            a = dosstart(name);
            b = directstart(program);
        } else {
            b = directstart(program);
            a = dosstart(name);
        }
        viados.add(a);
        direct.add(b);
        extra.add((a - b) * 1000);
    }
    std::printf("%-40s %9.3f %9.3f %7.2f %9.0f us  (%zu pairs)\n", what, viados.median(),
                direct.median(), viados.median() / direct.median(), extra.median(),
                viados.v.size());
}

void startcosts(int runs) {
    std::printf("\nOne program start (/bin/true) through the DOS lookup and start, and by a "
                "direct posix_spawn, in turns\n");
    std::printf("%-40s %9s %9s %7s %12s\n", "", "DOS ms", "direct ms", "ratio", "DOS - direct");
    {
        // After the unpacker: D:\TAVRINK1 as the installer runs its tools in it.
        fx::Tree t;
        fs::path app = fs::path(t.dir) / "d/TAVRINK1";
        fs::create_directories(fs::path(t.dir) / "c");
        fs::create_directories(app);
        for (const char *f : {"vizav.mid", "vizav.ini", "kelm0.bi4", "readme.txt", "put-kelm.lsp"})
            touch(app / f);
        fs::copy_file("/bin/true", app / "zovo_d.exe");
        fs::copy_file("/bin/true", app / "vizav.exe");
        std::string drives =
            "C=" + (fs::path(t.dir) / "c").string() + ";D=" + (fs::path(t.dir) / "d").string();
        startcost("vizav in its own directory of 7", drives, "/usr/bin:/bin", app, "vizav",
                  app / "vizav.exe", runs);
    }
    for (int n : {10, 100, 1000}) {
        // true.exe in the last of n PATH entries; the others empty, the own directory too.
        fx::Tree t;
        fs::create_directories(fs::path(t.dir) / "c/APP");
        fs::create_directories(fs::path(t.dir) / "c/BIN");
        fs::copy_file("/bin/true", fs::path(t.dir) / "c/BIN/true.exe");
        std::string path;
        for (int i = 0; i + 1 < n; i++) {
            fs::create_directories(fs::path(t.dir) / "c" / ("P" + std::to_string(i)));
            path += "C:\\P" + std::to_string(i) + ";";
        }
        path += "C:\\BIN";
        std::string what = "true, the last of " + std::to_string(n) + " PATH entries";
        startcost(what.c_str(), "C=" + (fs::path(t.dir) / "c").string(), path.c_str(),
                  fs::path(t.dir) / "c/APP", "true", fs::path(t.dir) / "c/BIN/true.exe", runs);
    }
    for (int n : {10, 100, 1000}) {
        // true.exe in its own directory beside n other files; no PATH.
        fx::Tree t;
        fs::path app = fs::path(t.dir) / "c/APP";
        fill(app, n);
        fs::copy_file("/bin/true", app / "true.exe");
        std::string what = "true in its own directory of " + std::to_string(n + 1);
        startcost(what.c_str(), "C=" + (fs::path(t.dir) / "c").string(), nullptr, app, "true",
                  app / "true.exe", runs);
    }
}

void titlecost(const Installers &in, int runs) {
    auto f = in.measure(5 * runs, 0, 0, "none", false);
    show("start to title on the terminal", f, &Figures::titlewall, "ms");
    show("  the installer's CPU up to then", f, &Figures::titlecpu, "ms");
}

// The CPU time that a run's cue delays (500 ms, then 12 of 200 ms) take by themselves, through
// the platform's delay in this process: on a virtual machine each wake from a sleep costs
// tens of microseconds.
Series cuedelays(int runs) {
    auto cpu = [] {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    };
    Series s;
    for (int i = 0; i < runs; i++) {
        double before = cpu();
        dos::delay(500);
        for (int k = 0; k < 12; k++)
            dos::delay(200);
        s.add(cpu() - before);
    }
    return s;
}

void speakers(const Installers &in, int runs) {
    Series cues = cuedelays(runs);
    std::printf("%-56s  %8.3f %8.3f %8.3f ms\n", "the cue delays alone, CPU", cues.median(),
                cues.at(0.25), cues.at(0.75));
    for (const std::string speaker : {"none", "wav", "auto", "alsa:null"}) {
        auto f = in.measure(runs, 0, 0, speaker, true);
        show("DOSSPEAKER=" + speaker + ": start to title", f, &Figures::titlewall, "ms");
        // ALSA's thread has ended by the zombie: its CPU time would be missing.
        if (speaker == "none" || speaker == "wav") {
            show("  the installer's CPU, whole run", f, &Figures::cpu, "ms");
            for (auto &one : f)
                for (double &x : one.cpu.v)
                    x -= cues.median();
            show("    less the cue delays' own", f, &Figures::cpu, "ms");
        }
        show("  peak resident memory", f, &Figures::peak, "MiB");
    }
}

// A PATH costs its translation at start, and its search wherever a program is not in its own
// directory (the program starts below). 1000 host entries do not fit in DOS's environment
// (under 8192 bytes), so with them a whole run would end at its first program start.
void sizes(const Installers &in, int runs) {
    for (int n : {10, 100, 1000}) {
        auto f = in.measure(runs, n, 0, "none", true);
        show("D:\\ and D:\\TAVRINK1 with " + std::to_string(n) + " more files: start to title", f,
             &Figures::titlewall, "ms");
        show("  the installer's CPU, whole run", f, &Figures::cpu, "ms");
    }
    for (int n : {10, 100, 1000}) {
        auto f = in.measure(2 * runs, 0, n, "none", false);
        show("a PATH of " + std::to_string(n) + " on disk C: start to title", f,
             &Figures::titlewall, "ms");
        show("  the installer's CPU up to then", f, &Figures::titlecpu, "ms");
    }
}

// The installer beside the floor (bench/floor, the same run with only the system calls it
// needs), in turns, with the speaker off: each figure's medians and their ratio.
void floorcost(const Installers &in, int runs) {
    if (in.progs.size() != 2) {
        std::fprintf(stderr,
                     "cost: section floor takes two programs, the installer and the floor\n");
        return;
    }
    auto f = in.measure(2 * runs, 0, 0, "none", true);
    auto ratio = [&](const char *what, Series Figures::*figure, const char *unit) {
        const Series &a = f[0].*figure, &b = f[1].*figure;
        if (a.v.empty() || b.v.empty())
            return;
        std::printf("%-40s %9.3f %9.3f %s  %5.2fx\n", what, a.median(), b.median(), unit,
                    a.median() / b.median());
    };
    std::printf("%-40s %9s %9s     %s\n", "against the floor, medians", "installer", "floor",
                "ratio");
    ratio("start to title on the terminal", &Figures::titlewall, "ms ");
    ratio("  CPU up to then", &Figures::titlecpu, "ms ");
    ratio("own CPU, whole run (with the cue waits)", &Figures::cpu, "ms ");
    ratio("peak resident memory", &Figures::peak, "MiB");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: cost ZOZOROZU[,ZOZOROZU...] PACKAGE_DIR [RUNS [SECTION...]]\n");
        return 2;
    }
    Installers in;
    std::string list = argv[1];
    for (size_t from = 0, at; from <= list.size(); from = at + 1) {
        at = std::min(list.find(',', from), list.size());
        in.progs.push_back(fs::absolute(list.substr(from, at - from)).string());
    }
    in.package = fs::absolute(argv[2]).string();
    int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    std::vector<std::string> sections(argv + std::min(argc, 4), argv + argc);
    auto want = [&](const char *s) {
        return sections.empty() || std::find(sections.begin(), sections.end(), s) != sections.end();
    };
    cpu_set_t cpus;
    int ncpu = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::printf("The installer's own cost, %d runs, on %d CPUs\n", runs, ncpu);
    if (want("title") || want("speakers") || want("sizes")) {
        for (size_t k = 0; k < in.progs.size(); k++)
            std::printf("  (%zu) %s\n", k + 1, in.progs[k].c_str());
        std::printf("%-56s", "");
        for (size_t k = 0; k < in.progs.size(); k++)
            std::printf("  %8s %8s %8s", "median", "q1", "q3");
        std::printf("\n");
    }
    if (want("title"))
        titlecost(in, runs);
    if (want("speakers"))
        speakers(in, runs);
    if (want("sizes"))
        sizes(in, runs);
    if (want("starts"))
        startcosts(runs);
    if (!sections.empty() && want("floor"))
        floorcost(in, runs);
    return 0;
}
