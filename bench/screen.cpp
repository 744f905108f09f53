// The DOS machine's screen: a DOS program that rewrites video memory in a loop (scr_fill.com
// of the DOS test programs), run as the installer runs its tools, in a pseudo-terminal of
// 80 x 25 whose output is read as it comes:
//
//   all   the whole of video memory rewritten, 4000 times
//   one   its first cell only, 4000 times
//
// For each: the run's time, the terminal updates (each starts with the cursor sent to the
// top left and a letter), the most of them that arrived in one 20 ms slice of the run and
// the median time between two (the last, at the program's end, left out: it may follow at
// once), and the bytes sent per update and per cell changed. The machine sends at most one
// update per 20 ms; arrival times also hold the reader's own scheduling.
//
//   screen DOSRUN DOS_PROGRAMS_DIR [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
    double seconds = 0;
    std::vector<double> frames; // when each update arrived, s from the start
    size_t bytes = 0;
};

Result run(const std::string &dosrun, const std::string &dir, const char *tail) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int master;
    auto start = Clock::now();
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        std::string drives = "DOSDRIVES=C=" + dir;
        char *env[] = {const_cast<char *>(drives.c_str()), const_cast<char *>("DOSSPEAKER=none"),
                       nullptr};
        char *argv[] = {const_cast<char *>(dosrun.c_str()), const_cast<char *>("scr_fill.com"),
                        const_cast<char *>(tail), nullptr};
        ::execve(dosrun.c_str(), argv, env);
        ::_exit(127);
    }
    Result r;
    std::string out;
    size_t scanned = 0;
    const std::string mark = "\x1b[1;1H";
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0)
            break;
        char buf[65536];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        double at = std::chrono::duration<double>(Clock::now() - start).count();
        out.append(buf, n);
        for (size_t i;
             (i = out.find(mark, scanned)) != std::string::npos && i + mark.size() < out.size();) {
            char c = out[i + mark.size()];
            if (c >= 'A' && c <= 'Z')
                r.frames.push_back(at);
            scanned = i + 1;
        }
    }
    int status;
    ::waitpid(pid, &status, 0);
    ::close(master);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.bytes = out.size();
    return r;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: screen DOSRUN DOS_PROGRAMS_DIR [RUNS]\n");
        return 2;
    }
    int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    std::string dosrun = std::filesystem::absolute(argv[1]),
                dir = std::filesystem::absolute(argv[2]);
    struct Mode {
        const char *name, *tail;
        int cells;
    } modes[] = {{"all", "2", 2000}, {"one", "1", 1}};
    std::printf("%-4s %8s %8s %12s %10s %12s %10s\n", "mode", "run s", "updates", "most/slice",
                "median ms", "bytes/update", "bytes/cell");
    for (const Mode &m : modes)
        for (int i = 0; i < runs; i++) {
            Result r = run(dosrun, dir, m.tail);
            std::vector<double> gaps;
            std::map<long, int> slices;
            for (size_t k = 0; k + 1 < r.frames.size(); k++) {
                slices[(long)(r.frames[k] / 0.020)]++;
                if (k > 0)
                    gaps.push_back((r.frames[k] - r.frames[k - 1]) * 1000);
            }
            std::sort(gaps.begin(), gaps.end());
            int most = 0;
            for (auto &s : slices)
                most = std::max(most, s.second);
            double median = gaps.empty() ? 0 : gaps[gaps.size() / 2];
            double per = r.frames.empty() ? 0 : (double)r.bytes / r.frames.size();
            std::printf("%-4s %8.3f %8zu %12d %10.2f %12.0f %10.2f\n", m.name, r.seconds,
                        r.frames.size(), most, median, per, per / m.cells);
        }
    return 0;
}
