// Benchmark of the installer's cues: whole runs of the built installer in a pseudo-terminal,
// each with the speaker off and then recorded. Reports the time from the start to the title
// drawn, the CPU time of the installer's own process (its children not counted), its peak
// memory, how far each pause and tone of the recording is from its nominal length, and the
// latency that ALSA grants where a device opens.
//
// Usage: cues INSTALLER [RUNS]

#include "fixture.h"
#include "tonescan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>
#if HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace fs = std::filesystem;

namespace {

// Seconds on the monotonic clock, so a change of the system's date during a run cannot distort a
// difference of two calls.
double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Hides the system's write in this namespace, which is why once() calls ::write. The temporary
// stream is closed at the end of its statement, so the text is on file before the mode is set.
void write(const fs::path &p, const std::string &text,
           fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    fs::permissions(p, mode);
}

// Disk C with the distribution directory and stand-ins of the package, disk D empty.
void disks(const fs::path &dir) {
    auto exe = fs::perms::owner_all;
    // The scripts need owner_all because they are executed. This one fills TAVRINK1 in whatever
    // directory it is started in.
    write(dir / "c/INST/zedezur.exe",
          "#!/bin/sh\n/bin/mkdir -p TAVRINK1 && /bin/cp " + (dir / "pkg").string() +
              "/* TAVRINK1/\n",
          exe);
    // No put-kelm.lsp is among the files of pkg, so this copy succeeds only if one has been put in
    // the current directory beforehand.
    write(dir / "pkg/vizav.exe", "#!/bin/sh\n/bin/cp put-kelm.lsp put-kelm.bi4\n", exe);
    write(dir / "pkg/zovo_d.exe", "#!/bin/sh\nexit 0\n", exe);
    write(dir / "pkg/vizav.mid", "mid\n");
    write(dir / "pkg/vizav.ini", "ini\n");
    fs::create_directories(dir / "d");
}

struct Run {
    double title = 0; // seconds from the fork to the title on the terminal
    double cpu = 0;   // seconds of CPU of the installer's own process
    long peak = 0;    // kB, the installer's peak resident memory
    std::vector<tonescan::Span> spans;
};

// Reads the terminal until its output holds text; false at its end.
bool readuntil(int fd, std::string &out, const std::string &text) {
    // The search covers all output so far, since text may be split over two reads; text that
    // already arrived in an earlier call returns true without reading. The 10 s limit is for each
    // wait, not for the whole call, and also ends in false.
    while (out.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        char buf[4096];
        ssize_t n = poll(&p, 1, 10000) > 0 ? read(fd, buf, sizeof buf) : -1;
        if (n <= 0)
            return false;
        out.append(buf, n);
    }
    return true;
}

// Gives the number after the first line prefix that matches, or 0 without one. atol skips the
// blanks and stops at the unit: "VmHWM:   5120 kB" gives 5120.
long field(const std::string &file, const std::string &name) {
    std::ifstream f(file);
    for (std::string line; std::getline(f, line);)
        if (line.rfind(name, 0) == 0)
            return std::atol(line.c_str() + name.size());
    return 0;
}

Run once(const std::string &installer, const fs::path &dir, bool recorded) {
    // Takes away what the previous run installed, so that each run starts with an empty disk D.
    fs::remove_all(dir / "d");
    fs::create_directories(dir / "d");
    std::string wav = (dir / "speaker.wav").string();
    std::vector<std::string> env = {
        "DOSDRIVES=C=" + (dir / "c").string() + ";D=" + (dir / "d").string(),
        "DOSSPEAKER=wav:" + wav, "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    // These pointers lead into the strings of env, which must stay unchanged until the exec.
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string cwd = (dir / "c/INST").string();
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int master;
    Run r;
    // Taken before the fork, so the time to the title includes fork, exec and dynamic linking.
    double start = now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    // The child only changes directory and executes; all it needs was built before the fork. _exit
    // keeps it from flushing a copy of the parent's stdio buffers.
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        char *argv[] = {const_cast<char *>(installer.c_str()), nullptr};
        execve(installer.c_str(), argv, envp.data());
        _exit(127);
    }
    std::string out;
    if (readuntil(master, out, "AutoCAD 12"))
        r.title = now() - start;
    if (readuntil(master, out, "\xd0\xbd\xd0\xb8\xd1\x8f : ")) // the prompt's end
        (void)!::write(master, "d\r", 2);
    readuntil(master, out, "\xd1\x88\xd0\xb5\xd0\xbd\xd0\xb0"); // the completion message
    // Must be read while the installer still lives: a zombie has given up its memory and its
    // status file no longer has this line.
    r.peak = field("/proc/" + std::to_string(pid) + "/status", "VmHWM:");
    // A byte not expected in the output, so the loop drains the terminal until it closes or stays
    // silent for 10 s.
    readuntil(master, out, "\x01"); // to the end of the output
    siginfo_t info;
    // WNOWAIT leaves the zombie in place, which keeps its schedstat readable below; the later
    // waitpid reaps it.
    waitid(P_PID, pid, &info, WEXITED | WNOWAIT);
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    // The first field of schedstat is time on a CPU in nanoseconds, for the main thread.
    long long ns = 0;
    sched >> ns;
    r.cpu = ns / 1e9;
    waitpid(pid, nullptr, 0);
    close(master);
    if (!recorded)
        return r;
    tonescan::Wav w;
    // An unreadable recording is only reported; the run's other figures are still returned.
    std::string err = tonescan::readwav(wav, w);
    if (!err.empty())
        std::fprintf(stderr, "cues: the recording: %s\n", err.c_str());
    r.spans = tonescan::spans(w);
    return r;
}

struct Stat {
    std::vector<double> v;
    void add(double x) {
        v.push_back(x);
    }
    // Gives minimum, mean and maximum in the order of main's column heads. Values of 0.1 and 0.3 s
    // with scale 1e3 show as 100.000, 200.000 and 300.000. The empty case must return first, as
    // there is no element to dereference.
    std::string show(double scale, const char *unit) const {
        if (v.empty())
            return "-";
        double lo = *std::min_element(v.begin(), v.end()),
               hi = *std::max_element(v.begin(), v.end());
        double mean = 0;
        for (double x : v)
            mean += x / v.size();
        char buf[96];
        std::snprintf(buf, sizeof buf, "%8.3f %8.3f %8.3f %s", lo * scale, mean * scale, hi * scale,
                      unit);
        return buf;
    }
};

#if HAVE_ALSA
// Replaces ALSA's own messages on stderr; a device that does not open gets a line from alsa()
// instead.
void quiet(const char *, int, const char *, int, const char *, ...) {}
#endif

void alsa() {
#if HAVE_ALSA
    snd_lib_error_set_handler(quiet);
    for (const char *device : {"default", "null"}) {
        snd_pcm_t *pcm;
        snd_pcm_uframes_t buffer = 0, period = 0;
        // Nonblocking, so that a device in use fails at once instead of holding up the benchmark.
        if (snd_pcm_open(&pcm, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            std::printf("ALSA %-8s no such device here\n", device);
            continue;
        }
        // Asks for one channel at 48000 Hz and a latency of 20000 us, then reads back what was
        // granted. At 48 frames per ms, a buffer of 960 frames is 20.00 ms.
        if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, 48000,
                               1, 20000) == 0 &&
            snd_pcm_get_params(pcm, &buffer, &period) == 0)
            std::printf("ALSA %-8s buffer %lu frames = %.2f ms (the most a tone is late), "
                        "period %.2f ms\n",
                        device, buffer, buffer / 48.0, period / 48.0);
        snd_pcm_close(pcm);
    }
#else
    std::printf("ALSA: built without libasound\n");
#endif
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cues INSTALLER [RUNS]\n");
        return 2;
    }
    // Made absolute because the child changes to c/INST before the exec, where a relative path
    // would no longer lead to the installer.
    std::string installer = fs::absolute(argv[1]).string();
    int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    fx::Tree tree;
    fs::path dir = tree.dir;
    disks(dir);

    Stat title, cpu, peak, cpurec, pause, tone, gap, signals;
    for (int i = 0; i < runs; i++) {
        Run quiet = once(installer, dir, false);
        title.add(quiet.title);
        cpu.add(quiet.cpu);
        peak.add(quiet.peak);
        Run r = once(installer, dir, true);
        cpurec.add(r.cpu);
        std::vector<tonescan::Span> t;
        for (auto &s : r.spans)
            if (s.pitch > 0)
                t.push_back(s);
        // The fixed indices below need exactly 12 tones. A run skipped here still counts in the
        // title, CPU and memory figures, which were added before.
        if (t.size() != 12 || r.spans.empty()) {
            std::fprintf(stderr, "cues: run %d: %zu tones recorded, not 12\n", i + 1, t.size());
            continue;
        }
        // Takes the first span as the pause before the first tone: a length of 0.503 s is shown as
        // 3.000 ms.
        pause.add(r.spans.front().length() - 0.5);
        for (auto &s : t)
            tone.add(s.length() - 0.2);
        // The silence between the third and fourth tones.
        gap.add(t[3].start - t[2].end);
        // Six tones of 0.2 s make 1.2 s, so the remainder holds both the tones' own deviations and
        // any silence between them. Exact tones with one gap of 5 ms give 5 ms. Each run adds two
        // values, one for each half of the 12 tones.
        signals.add(t[5].end - t[0].start - 1.2);
        signals.add(t[11].end - t[6].start - 1.2);
    }

    std::printf("%d runs each of %s in a pseudo-terminal of 80 x 25, with the speaker off and "
                "recorded\n",
                runs, installer.c_str());
    std::printf("%-44s %8s %8s %8s\n", "", "min", "mean", "max");
    std::printf("%-44s %s\n", "start to title on the terminal", title.show(1e3, "ms").c_str());
    std::printf("%-44s %s\n", "CPU of the installer's process, whole run",
                cpu.show(1e3, "ms").c_str());
    std::printf("%-44s %s\n", "the same, speaker recorded", cpurec.show(1e3, "ms").c_str());
    // The peak is in kB, so 5120 is shown as 5.000 MiB.
    std::printf("%-44s %s\n", "peak resident memory", peak.show(1.0 / 1024, "MiB").c_str());
    std::printf("%-44s %s\n", "first pause - 500 ms (from program start)",
                pause.show(1e3, "ms").c_str());
    std::printf("%-44s %s\n", "each tone - 200 ms", tone.show(1e3, "ms").c_str());
    std::printf("%-44s %s\n", "silence between the start chimes", gap.show(1e3, "ms").c_str());
    std::printf("%-44s %s\n", "each six-tone signal - 1200 ms", signals.show(1e3, "ms").c_str());
    alsa();
    return 0;
}
