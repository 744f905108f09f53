// Ctrl-C and SIGQUIT for DOS programs: the signal handlers, and a watch thread for a Ctrl-C
// that waits too long.

#include "machine/cpu/breaks.h"
#include "clock.h"
#include "machine/bios/bios.h"
#include "machine/cpu/cpu.h"
#include "machine/kernel/processes/processes.h"
#include "sys.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>

namespace dos::machine {

namespace {

constexpr int64_t longest = 1000000000; // ns a Ctrl-C may wait for the program's DOS call

Core *core;
void (*stopengine)();
volatile sig_atomic_t pending;     // a Ctrl-C waits for the program's next DOS call
volatile sig_atomic_t ending;      // the program is to end by Ctrl-C
volatile sig_atomic_t quit;        // SIGQUIT: every program of the run ends
volatile sig_atomic_t quiet;       // a Ctrl-C came or went to INT 23h, and no DOS call since
std::atomic<int64_t> pendingsince; // when the waiting Ctrl-C came (lock-free)

void end() {
    ending = 1;
    stopengine();
}

void onsigint(int) {
    if (!core)
        return;
    if (ownvector(core->m.mem, 0x23) || quiet) {
        end(); // the program ends: its state need not survive the stop
        return;
    }
    if (!pending)
        pendingsince = host::monotonic();
    pending = 1;
    quiet = 1;
}

void onsigquit(int) {
    quit = 1;
    if (core)
        end();
}

// Ends a program whose Ctrl-C has waited too long; stops again one that is to end, in case
// the stop came while the engine was between two starts.
class Watch {
  public:
    Watch() : thread([this] { run(); }) {}
    ~Watch() {
        {
            std::lock_guard<std::mutex> hold(lock);
            over = true;
        }
        wake.notify_one();
        thread.join();
    }

  private:
    void run() {
        std::unique_lock<std::mutex> hold(lock);
        int unseen = 0; // looks in a row that found the program still to end
        while (!wake.wait_for(hold, std::chrono::milliseconds(50), [this] { return over; })) {
            unseen = ending ? unseen + 1 : 0;
            if (unseen > 1 || (pending && host::monotonic() - pendingsince >= longest))
                end();
        }
    }
    std::mutex lock;
    std::condition_variable wake;
    bool over = false;
    std::thread thread;
};

struct sigaction oldint, oldquit;
std::optional<Watch> watch;

} // namespace

Breaks::Breaks(Core &c, void (*stop)()) {
    stopengine = stop;
    pending = ending = quit = quiet = 0;
    core = &c;
    struct sigaction sa {};
    sa.sa_handler = onsigint;
    sigemptyset(&sa.sa_mask);
    sys::sigaction(SIGINT, &sa, &oldint);
    sa.sa_handler = onsigquit;
    sys::sigaction(SIGQUIT, &sa, &oldquit);
    watch.emplace();
}

Breaks::~Breaks() {
    watch.reset();
    sys::sigaction(SIGINT, &oldint, nullptr);
    sys::sigaction(SIGQUIT, &oldquit, nullptr);
    core = nullptr;
}

bool breakend() {
    return ending != 0;
}

void endbybreak(Core &c) {
    terminate(c, 0, 1);
    while (quit && !c.done)
        terminate(c, 0, 1);
    pending = ending = quit = quiet = 0;
}

void doscall() {
    quiet = 0;
}

bool interrupted() {
    return pending || ending;
}

bool ctrlkey() {
    if (ending || !pending || ownvector(core->m.mem, 0x23))
        return false;
    pending = quiet = 0;
    return true;
}

bool ctrlbreak(Core &c) {
    if (ending) {
        endbybreak(c);
        return true;
    }
    if (!pending)
        return false;
    pending = 0;
    if (ownvector(c.m.mem, 0x23)) {
        terminate(c, 0, 1);
        return true;
    }
    intinto(c, 0x23, (uint16_t)(c.m.r.ip - 2)); // the call is made again after it
    quiet = 1;
    return true;
}

} // namespace dos::machine
