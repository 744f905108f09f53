// ALSA: one stream from the opening to the end of the process, kept full, which is at most
// 20 ms ahead of what sounds, so that a change of tone is heard at most 20 ms late. A thread
// of its own loads libasound, opens the stream and feeds it with the tone that sounds or with
// silence, so that the first tone does not wait for the opening. It starts when the program
// first waits or sounds, not with the program: loading and configuring ALSA beside the start
// held the title up by most of a millisecond. Devices that do not pace their writes (null,
// file) are paced by the monotonic clock. Where libasound cannot be loaded there is silence,
// as where no device opens.

#include "clock.h"
#include "ending.h"
#include "sound/speaker.h"
#include "sound/wave.h"
#include "sys.h"

#include <alsa/asoundlib.h>
#include <atomic>
#include <dlfcn.h>
#include <thread>

namespace dos::host {

namespace {

constexpr unsigned latency = 20000; // microseconds

// ALSA's messages would land on stderr, where only the installer's error lines belong.
void quiet(const char *, int, const char *, int, const char *, ...) {}

// The calls of libasound that the stream makes.
struct Alsa {
    decltype(&snd_lib_error_set_handler) error_set_handler;
    decltype(&snd_pcm_open) open;
    decltype(&snd_pcm_nonblock) nonblock;
    decltype(&snd_pcm_set_params) set_params;
    decltype(&snd_pcm_get_params) get_params;
    decltype(&snd_pcm_writei) writei;
    decltype(&snd_pcm_recover) recover;
    decltype(&snd_pcm_drain) drain;
    decltype(&snd_pcm_drop) drop;
    decltype(&snd_pcm_close) close;
};

template <typename F> bool symbol(void *lib, const char *name, F &f) {
    f = reinterpret_cast<F>(sys::dlsym(lib, name));
    return f != nullptr;
}

// libasound, loaded once and kept to the end; nullptr where it is not to be had.
const Alsa *alsa() {
    static Alsa a;
    static const bool loaded = [] {
        void *lib = sys::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        return lib && symbol(lib, "snd_lib_error_set_handler", a.error_set_handler) &&
               symbol(lib, "snd_pcm_open", a.open) && symbol(lib, "snd_pcm_nonblock", a.nonblock) &&
               symbol(lib, "snd_pcm_set_params", a.set_params) &&
               symbol(lib, "snd_pcm_get_params", a.get_params) &&
               symbol(lib, "snd_pcm_writei", a.writei) &&
               symbol(lib, "snd_pcm_recover", a.recover) && symbol(lib, "snd_pcm_drain", a.drain) &&
               symbol(lib, "snd_pcm_drop", a.drop) && symbol(lib, "snd_pcm_close", a.close);
    }();
    return loaded ? &a : nullptr;
}

class Stream final : public Output {
  public:
    explicit Stream(const std::string &name) : device(name) {}

    void play(const Tone &t) override {
        pitch = t.pitch;
        begin();
    }

    // The program's first wait is the time to open the stream, ahead of the tone after it.
    void idle() override {
        begin();
    }

    // At exit the thread plays out what is queued; a signal's end leaves it to the kernel.
    void end(bool insignal) override {
        if (insignal)
            return;
        stopping = true;
        if (started)
            worker.join();
    }

  private:
    void begin() {
        if (started)
            return;
        started = true;
        Holdsignals hold; // the thread keeps them blocked: they are the main thread's
        worker = std::thread(&Stream::run, this);
    }
    void run();
    void feed(const Alsa &a, snd_pcm_t *pcm, snd_pcm_uframes_t buffer, snd_pcm_uframes_t period);

    const std::string device;
    std::atomic<double> pitch{0};
    std::atomic<bool> stopping{false};
    bool started = false; // whether the thread runs; only the main thread touches it
    std::thread worker;
};

void Stream::run() {
    const Alsa *a = alsa();
    if (!a)
        return;
    a->error_set_handler(quiet);
    snd_pcm_t *pcm;
    // Without NONBLOCK a busy device would be waited for.
    if (a->open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return;
    snd_pcm_uframes_t buffer = 0, period = 0;
    if (a->nonblock(pcm, 0) == 0 &&
        a->set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, Wave::rate, 1,
                      latency) == 0 &&
        a->get_params(pcm, &buffer, &period) == 0 && period > 0)
        feed(*a, pcm, buffer, period < Wave::maxsamples ? period : Wave::maxsamples - 1);
    a->close(pcm);
}

void Stream::feed(const Alsa &a, snd_pcm_t *pcm, snd_pcm_uframes_t buffer,
                  snd_pcm_uframes_t period) {
    Wave wave;
    int16_t block[Wave::maxsamples];
    int64_t start = monotonic(), fed = 0;
    auto due = [&](int64_t frames) { // when the stream may hold that many frames
        return start + (frames - (int64_t)buffer) * 1000000000 / Wave::rate;
    };
    while (!stopping) {
        if (due(fed + period) > monotonic()) {
            sleepuntil(due(fed + period));
            continue;
        }
        wave.run((double)period, pitch, block);
        snd_pcm_sframes_t n = a.writei(pcm, block, period);
        if (n < 0 && a.recover(pcm, (int)n, 1) < 0)
            return;
        fed += period;
    }
    // What is still queued is the end of the last tone and the silence after it.
    if (pitch == 0)
        a.drain(pcm);
    else
        a.drop(pcm);
}

} // namespace

std::unique_ptr<Output> openalsa(const std::string &device) {
    return std::make_unique<Stream>(device);
}

} // namespace dos::host
