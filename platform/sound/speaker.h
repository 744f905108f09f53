// The speaker and its outputs (internal to the platform and its tests).
#pragma once

#include <memory>
#include <string>

namespace dos::host {

// A tone as the outputs need it. Silence is all zero.
struct Tone {
    unsigned hz = 0;      // the frequency asked for
    unsigned divisor = 0; // the timer's divisor: 1193181 / hz, whole part
    double pitch = 0;     // what sounds: 1193181 / divisor
};

// The tone that sound(frequency) gives; silence for 0 or a frequency above the timer's.
Tone tone(unsigned frequency);

// Where the speaker sounds.
class Output {
  public:
    virtual ~Output() = default;
    // Sounds t from now on, until the next call.
    virtual void play(const Tone &t) = 0;
    // The program waits: time for work that play put off.
    virtual void idle() {}
    // The process ends: at exit, or in the handler of a signal that ends it, where only
    // async-signal-safe work may be done. Nothing is played after it.
    virtual void end(bool insignal) = 0;
};

// Each output where it can be had, or nullptr: then there is silence, and nothing is said.
std::unique_ptr<Output> openpcspeaker();
std::unique_ptr<Output> openalsa(const std::string &device);
std::unique_ptr<Output> openwav(const std::string &path);

// Opens the output that the speaker setting names, once. The first sound or nosound does it
// if nothing has before; doing it at start makes the first tone sound on time. Returns why a
// recording's file cannot be made (a setup error), else "": a device that cannot be had is
// silence.
std::string startspeaker();

// The timer's own way: a tone of 1193181 / divisor Hz from now on, silence for 0.
void sounddivisor(unsigned divisor);

// Silence while the process is suspended (pause), then the tone asked for meanwhile.
void speakerpause(bool pause);

// Hands the speaker's output the time of a wait (delay calls it before it sleeps).
void speakeridle();

} // namespace dos::host
