// ALSA: one stream from the opening to the end of the process, kept full, which is at most
// 20 ms ahead of what sounds, so that a change of tone is heard at most 20 ms late. A thread
// of its own opens it, so that neither the title nor the first tone waits for the opening,
// and feeds it with the tone that sounds or with silence. Devices that do not pace their
// writes (null, file) are paced by the monotonic clock.

#include "clock.h"
#include "ending.h"
#include "speaker.h"
#include "wave.h"

#include <alsa/asoundlib.h>
#include <atomic>
#include <thread>

namespace dos::host {

namespace {

constexpr unsigned latency = 20000; // microseconds

// ALSA's messages would land on stderr, where only the installer's error lines belong.
void quiet(const char *, int, const char *, int, const char *, ...) {}

class Stream final : public Output {
  public:
    explicit Stream(const std::string &device) {
        Holdsignals hold; // the thread keeps them blocked: they are the main thread's
        worker = std::thread(&Stream::run, this, device);
    }

    void play(const Tone &t) override {
        pitch = t.pitch;
    }

    void finish() {
        stopping = true;
        worker.join();
    }

  private:
    void run(const std::string &device);
    void feed(snd_pcm_t *pcm, snd_pcm_uframes_t buffer, snd_pcm_uframes_t period);

    std::atomic<double> pitch{0};
    std::atomic<bool> stopping{false};
    std::thread worker;
};

void Stream::run(const std::string &device) {
    snd_lib_error_set_handler(quiet);
    snd_pcm_t *pcm;
    // Without NONBLOCK a busy device would be waited for.
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return;
    snd_pcm_uframes_t buffer = 0, period = 0;
    if (snd_pcm_nonblock(pcm, 0) == 0 &&
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, Wave::rate,
                           1, latency) == 0 &&
        snd_pcm_get_params(pcm, &buffer, &period) == 0 && period > 0)
        feed(pcm, buffer, period < Wave::maxsamples ? period : Wave::maxsamples - 1);
    snd_pcm_close(pcm);
}

void Stream::feed(snd_pcm_t *pcm, snd_pcm_uframes_t buffer, snd_pcm_uframes_t period) {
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
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, block, period);
        if (n < 0 && snd_pcm_recover(pcm, (int)n, 1) < 0)
            return;
        fed += period;
    }
    // What is still queued is the end of the last tone and the silence after it.
    if (pitch == 0)
        snd_pcm_drain(pcm);
    else
        snd_pcm_drop(pcm);
}

Stream *active;

void finish() {
    if (active)
        active->finish();
    active = nullptr;
}

} // namespace

std::unique_ptr<Output> openalsa(const std::string &device) {
    auto stream = std::make_unique<Stream>(device);
    active = stream.get();
    atend(finish, nullptr);
    return stream;
}

} // namespace dos::host
