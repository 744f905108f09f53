// The speaker: sound and nosound, on the output that DOSSPEAKER selects.

#include "sound/speaker.h"
#include "dos.h"
#include "ending.h"
#include "settings.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace dos {

namespace host {

namespace {
// Never destroyed: its end (below) still uses it after the static destructors, which may run
// first when it was opened during start-up.
Output *output;
bool started = false;
volatile sig_atomic_t ended = 0; // the output has had its end: nothing more is played

// One ending for whichever output sounds, however the process ends.
void endatexit() {
    if (output && !ended) {
        ended = 1;
        output->end(false);
    }
}

void endatsignal() {
    if (output && !ended) {
        ended = 1;
        output->end(true);
    }
}
} // namespace

Tone tone(unsigned frequency) {
    constexpr unsigned timer = 1193181; // Hz, the PC's timer
    if (frequency == 0 || frequency > timer)
        return {};
    unsigned divisor = timer / frequency;
    return {frequency, divisor, (double)timer / divisor};
}

#if HAVE_ALSA
static Output *alsa(const std::string &device) {
    return openalsa(device).release();
}
#else
static Output *alsa(const std::string &) {
    return nullptr;
}
#endif

std::string startspeaker() {
    if (started)
        return "";
    started = true;
    std::string err;
    const SpeakerSetting &s = settings().speaker;
    switch (s.kind) {
    case SpeakerSetting::automatic:
        output = openpcspeaker().release();
        if (!output)
            output = alsa("default");
        break;
    case SpeakerSetting::pcspkr:
        output = openpcspeaker().release();
        break;
    case SpeakerSetting::alsa:
        output = alsa(s.arg);
        break;
    case SpeakerSetting::wav:
        output = openwav(s.arg).release();
        if (!output)
            err = "DOSSPEAKER: " + s.arg + ": " + std::strerror(errno);
        break;
    case SpeakerSetting::none:
        break;
    }
    if (output)
        atend(endatexit, endatsignal);
    return err;
}

void speakeridle() {
    if (output && !ended)
        output->idle();
}

namespace {

// The tone asked for, and whether a suspend holds it off. The terminal's watcher pauses
// from its own thread, so the two take turns.
Tone asked;
bool paused = false;
std::mutex turn;

void play(const Tone &t) {
    startspeaker();
    std::lock_guard<std::mutex> hold(turn);
    asked = t;
    if (output && !ended && !paused)
        output->play(t);
}

} // namespace

void sounddivisor(unsigned divisor) {
    play(divisor ? Tone{1193181 / divisor, divisor, 1193181.0 / divisor} : Tone{});
}

void speakerpause(bool pause) {
    std::lock_guard<std::mutex> hold(turn);
    if (output && !ended && pause != paused)
        output->play(pause ? Tone{} : asked);
    paused = pause;
}

} // namespace host

void sound(unsigned frequency) {
    host::play(host::tone(frequency));
}

void nosound() {
    host::play({});
}

} // namespace dos
