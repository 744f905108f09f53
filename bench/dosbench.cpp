// The DOS machine against DOSBox, side by side in one run, on the same DOS programs:
//
//   start     start to exit of a trivial COM (nothing.com): ours through dosrun, which runs
//             the machine in its own process as the installer does, in a pseudo-terminal,
//             from the fork to the reaping; DOSBox (cycles=auto) from its start to its exit;
//             and the peak resident memory of each process (ru_maxrss: VmHWM at its end);
//   cpu       cmp_spin.com, N * 65536 rounds of five instructions that add into a sum kept
//             beside the code (N = 1400: 458.8 million instructions), with its printed sum
//             checked: ours, DOSBox as it comes (cycles=auto) and DOSBox at its fastest
//             (core=dynamic, cycles=fixed 1000000); and ours with the sum in a page of its
//             own, which shows what the engine's guard of code pages written to costs;
//   work      the workloads of real programs, RUNS times each, their printed results checked:
//             a bcc C program doing CRC-32 of 4 MiB and LZSS decoding x100 (bwork.com),
//             a loop whose data sits in a page of its own (cmp_spin.com 300 far), an
//             INT-heavy loop (bints.com, 300,000 INT 21h calls), a self-modifying loop
//             (bsmc.com, 1,000,000 stores into its own block) and a trivial COM's start to
//             exit; ours on each engine named against DOSBox at core=dynamic cycles=fixed
//             1000000 and at cycles=max, each DOSBox figure also net of DOSBox's own start
//             under the same settings (the trivial COM's run, which is that start).
//
//   dosbench DOSRUN PROGRAMS_DIR [RUNS [N [SECTION...]]]   (sections: start cpu work; all)
//
// DOSRUN is one dosrun, or several as NAME=PATH,NAME=PATH (the builds of each engine): the
// sections start and cpu run the first, work all of them side by side.

#include "dosbox.h"
#include "term.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One program run: whether it ran as expected, its wall time, peak memory and what it
// showed.
struct Run {
    bool ok = false;
    double seconds = 0;
    long peak = 0; // KiB
    std::string screen;
};

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A temporary disk with one program image on it as NAME.COM.
struct Disk {
    std::string dir;
    explicit Disk(const std::string &image) {
        char tmpl[] = "/tmp/zozorozu-bench-XXXXXX";
        if (::mkdtemp(tmpl))
            dir = tmpl;
        fs::path p(image);
        std::string name = p.filename().string();
        for (auto &c : name)
            c = (char)std::toupper((unsigned char)c);
        fs::copy_file(p, fs::path(dir) / name);
    }
    ~Disk() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Disk(const Disk &) = delete;
    Disk &operator=(const Disk &) = delete;
};

std::string rows(const term::Screen &s) {
    std::string text;
    for (int r = 1; r <= s.rows; r++)
        if (!s.text(r).empty())
            text += s.text(r) + "\n";
    return text;
}

// Ours: dosrun NAME ARGS in a pseudo-terminal of 80 x 25, on the disk as C:, without a speaker
// (the programs sound nothing).
Run ours(const std::string &dosrun, const Disk &disk, const std::vector<std::string> &args) {
    Run run;
    std::vector<std::string> env = {"DOSDRIVES=C=" + disk.dir, "PATH=C:\\", "DOSSPEAKER=none"};
    std::vector<char *> envp, argv;
    for (auto &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    argv.push_back(const_cast<char *>(dosrun.c_str()));
    for (auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int master = -1;
    auto start = Clock::now();
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0)
        return run;
    if (pid == 0) {
        if (::chdir(disk.dir.c_str()) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            break; // EIO once the program has closed the terminal
        out.append(buf, n);
    }
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(master);
    run.peak = ru.ru_maxrss;
    term::Screen screen(80, 25);
    screen.feed(out);
    run.screen = rows(screen);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

Run dosbox(const Disk &disk, const std::string &command, const dosbox::Setup &setup) {
    auto r = dosbox::run(disk.dir, command, "", {}, setup);
    Run run;
    run.ok = r.ran && r.code == 0;
    run.seconds = r.seconds;
    run.peak = r.peak;
    run.screen = r.out;
    for (size_t at; (at = run.screen.find('\r')) != std::string::npos;)
        run.screen.erase(at, 1);
    if (!r.ran)
        std::fprintf(stderr, "dosbox: %s\n", r.why.c_str());
    return run;
}

double mib(long kib) {
    return kib / 1024.0;
}

// Returns DOSBox's median time to start and end a trivial COM, in seconds.
double start(const std::string &dosrun, const std::string &progs, int runs) {
    Disk disk(progs + "/nothing.com");
    std::vector<double> ot, bt, om, bm;
    bool allok = true;
    for (int i = 0; i < runs; i++) {
        Run o = ours(dosrun, disk, {"NOTHING.COM"});
        Run b = dosbox(disk, "NOTHING.COM", {});
        allok = allok && o.ok && b.ok;
        if (!o.ok)
            std::fprintf(stderr, "ours did not run nothing.com:\n%s", o.screen.c_str());
        ot.push_back(o.seconds * 1000);
        bt.push_back(b.seconds * 1000);
        om.push_back(mib(o.peak));
        bm.push_back(mib(b.peak));
    }
    double o = median(ot), b = median(bt);
    std::printf("start to exit of a trivial COM, median of %d%s\n", runs,
                allok ? "" : " (some runs FAILED)");
    std::printf("  %-34s %10.2f ms   peak %6.2f MiB\n", "ours (dosrun)", o, median(om));
    std::printf("  %-34s %10.2f ms   peak %6.2f MiB\n", "DOSBox, cycles=auto", b, median(bm));
    std::printf("  %-34s %10.1f x\n", "DOSBox / ours", o > 0 ? b / o : 0.0);
    return b / 1000;
}

// boxstart: DOSBox's own time to start and end, taken off its times for the ratios net of it.
void cpu(const std::string &dosrun, const std::string &progs, int n, double boxstart) {
    Disk disk(progs + "/cmp_spin.com");
    unsigned long sum = (unsigned long)n * 0x7FFF8000ul % 0x100000000ul;
    char want[32];
    std::snprintf(want, sizeof want, "sum %08lX\n", sum);
    double instructions = (double)n * 65536 * 5;
    std::string count = std::to_string(n);
    std::printf("\nCPU-bound: cmp_spin.com %d, %.1f million instructions, %s", n,
                instructions / 1e6, want);
    struct Row {
        const char *what;
        Run run;
    };
    std::vector<Row> table;
    table.push_back({"ours, sum beside the code", ours(dosrun, disk, {"CMP_SPIN.COM", count})});
    table.push_back(
        {"ours, sum in a page of its own", ours(dosrun, disk, {"CMP_SPIN.COM", count, "far"})});
    dosbox::Setup fastest;
    fastest.core = "dynamic";
    fastest.cycles = "fixed 1000000";
    fastest.timeout = 3600;
    table.push_back({"DOSBox, core=dynamic cycles=fixed 1000000",
                     dosbox(disk, "CMP_SPIN.COM " + count, fastest)});
    dosbox::Setup auto_;
    auto_.timeout = 3600;
    table.push_back({"DOSBox, cycles=auto", dosbox(disk, "CMP_SPIN.COM " + count, auto_)});
    for (auto &r : table) {
        bool right = r.run.ok && r.run.screen == want;
        std::printf("  %-42s %9.2f s %8.1f M/s   peak %6.2f MiB%s\n", r.what, r.run.seconds,
                    instructions / r.run.seconds / 1e6, mib(r.run.peak),
                    right ? "" : "   WRONG RESULT");
        if (!right)
            std::fprintf(stderr, "%s showed:\n%s", r.what, r.run.screen.c_str());
    }
    double o = table[0].run.seconds;
    double fast = table[2].run.seconds, slow = table[3].run.seconds;
    std::printf("  %-42s %9.2f x   net of DOSBox's start %.2f x\n", "DOSBox cycles=auto / ours",
                slow / o, (slow - boxstart) / o);
    std::printf("  %-42s %9.2f x   net of DOSBox's start %.2f x\n", "DOSBox at its fastest / ours",
                fast / o, (fast - boxstart) / o);
    std::printf("  %-42s %9.2f x\n", "ours, sum apart / sum beside the code",
                o / table[1].run.seconds);
}

// The two settings DOSBox runs fastest at.
std::vector<std::pair<const char *, dosbox::Setup>> fastsettings() {
    dosbox::Setup fixed, max;
    fixed.core = "dynamic";
    fixed.cycles = "fixed 1000000";
    max.cycles = "max";
    fixed.timeout = max.timeout = 600;
    return {{"core=dynamic cycles=fixed 1000000", fixed}, {"cycles=max", max}};
}

// The median time of runs of a program that must show want, or a negative time when a run
// did not.
template <typename F> double timed(int runs, const std::string &want, const char *who, F once) {
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        Run r = once();
        if (!r.ok || r.screen != want) {
            std::fprintf(stderr, "%s: WRONG RESULT, showed:\n%s", who, r.screen.c_str());
            return -1;
        }
        t.push_back(r.seconds);
    }
    return median(t);
}

// A dosrun by the name it is shown under.
struct Engine {
    std::string name, dosrun;
};

// NAME=PATH,NAME=PATH or one PATH (named "ours"); the paths made absolute, as the programs are
// started in the disk's directory.
std::vector<Engine> engines(const std::string &arg) {
    std::vector<Engine> out;
    size_t from = 0;
    while (from <= arg.size()) {
        size_t comma = arg.find(',', from);
        std::string item = arg.substr(from, comma == std::string::npos ? comma : comma - from);
        size_t eq = item.find('=');
        std::string name = eq == std::string::npos ? "ours" : item.substr(0, eq);
        out.push_back({name, fs::absolute(item.substr(eq == std::string::npos ? 0 : eq + 1))});
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return out;
}

void work(const std::vector<Engine> &ours_, const std::string &progs, int runs) {
    struct Load {
        const char *what, *image;
        std::vector<std::string> args;
        const char *want;
    } loads[] = {
        {"bcc C program, CRC-32 of 4 MiB", "bwork.com", {}, "crc b0bd4eec\n"},
        {"bcc C program, LZSS decoding x100",
         "bwork.com",
         {"lzss"},
         "lzss 16696 bytes, crc 92756798\n"},
        {"loop whose data sits in its own page", "cmp_spin.com", {"300", "far"}, "sum FF6A0000\n"},
        {"300,000 INT 21h calls", "bints.com", {}, "calls 000493E0\n"},
        {"self-modifying loop, 1,000,000 rounds", "bsmc.com", {}, "sum 079889A0\n"},
        {"trivial COM, start to exit", "nothing.com", {}, ""},
    };
    auto settings = fastsettings();
    std::printf("\nworkloads, medians of %d; DOSBox also net of its own start under each setting\n",
                runs);
    std::vector<double> boxstart;
    {
        Disk disk(progs + "/nothing.com");
        for (const auto &setting : settings) {
            const dosbox::Setup &setup = setting.second;
            double t =
                timed(runs, "", setting.first, [&] { return dosbox(disk, "NOTHING.COM", setup); });
            boxstart.push_back(t);
            std::printf("  DOSBox start, %-36s %8.3f s\n", setting.first, t);
        }
    }
    std::printf("  %-38s", "");
    for (const Engine &e : ours_)
        std::printf(" %9s", e.name.c_str());
    for (const auto &setting : settings)
        std::printf(" | %-34s", setting.first);
    std::printf("\n");
    for (const Load &l : loads) {
        Disk disk(progs + "/" + l.image);
        std::string name = l.image;
        for (auto &ch : name)
            ch = (char)std::toupper((unsigned char)ch);
        std::vector<std::string> args{name};
        std::string command = name;
        for (const std::string &a : l.args) {
            args.push_back(a);
            command += " " + a;
        }
        std::printf("  %-38s", l.what);
        double first = 0;
        for (const Engine &e : ours_) {
            double o =
                timed(runs, l.want, e.name.c_str(), [&] { return ours(e.dosrun, disk, args); });
            first = first > 0 ? first : o;
            std::printf(" %7.3f s", o);
        }
        // The trivial COM's run is DOSBox's start: its ratio is of the whole run.
        bool start = std::string(l.image) == "nothing.com";
        for (size_t i = 0; i < settings.size(); i++) {
            const dosbox::Setup &setup = settings[i].second;
            double b = timed(runs, l.want, settings[i].first,
                             [&] { return dosbox(disk, command, setup); });
            double net = start ? b : b - boxstart[i];
            std::printf(" | %6.3f s net %6.3f s %6.2fx", b, net, first > 0 ? net / first : 0.0);
        }
        std::printf("\n");
    }
    std::printf("  (x: DOSBox's time net of its start / %s's; above 1 ours is faster; the trivial "
                "COM's against DOSBox's whole run)\n",
                ours_[0].name.c_str());
}

bool wanted(int argc, char **argv, const char *section) {
    if (argc <= 5)
        return true;
    for (int i = 5; i < argc; i++)
        if (std::string(argv[i]) == section)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: dosbench DOSRUN PROGRAMS_DIR [RUNS [N [SECTION...]]]\n");
        return 2;
    }
    if (!dosbox::present()) {
        std::fprintf(stderr, "dosbench: dosbox is not installed\n");
        return 2;
    }
    int runs = argc > 3 ? std::atoi(argv[3]) : 10;
    int n = argc > 4 ? std::atoi(argv[4]) : 1400;
    std::vector<Engine> ours_ = engines(argv[1]);
    std::string dosrun = ours_[0].dosrun;
    runs = runs < 1 ? 1 : runs;
    if (wanted(argc, argv, "start") || wanted(argc, argv, "cpu")) {
        double boxstart = start(dosrun, argv[2], runs);
        if (wanted(argc, argv, "cpu"))
            cpu(dosrun, argv[2], n < 1 ? 1 : n, boxstart);
    }
    if (wanted(argc, argv, "work"))
        work(ours_, argv[2], runs);
    return 0;
}
