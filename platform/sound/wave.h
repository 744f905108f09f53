// The speaker's square wave as samples (internal to the platform).
#pragma once

#include <cstdint>

namespace dos::host {

// A square wave sampled by area: each sample is the mean of the wave over its time, so that
// an edge, the start of a tone or a change of pitch inside a sample shows in its value. A
// change of pitch keeps the phase; a tone after silence starts on its rising edge.
class Wave {
  public:
    static constexpr int rate = 48000;      // samples a second
    static constexpr int level = 8000;      // the wave's amplitude, of 32767
    static constexpr int maxsamples = 4096; // at most this many samples per call to run

    // Sounds pitch (Hz; 0 is silence) for the next span samples (up to maxsamples - 1, a
    // fraction allowed) and stores each sample completed meanwhile at out. Returns the end of
    // what it stored.
    int16_t *run(double span, double pitch, int16_t *out);

    // The part of the current sample that is done, from 0 up to 1.
    double partial() const {
        return filled;
    }

  private:
    double pitch = 0;
    double phase = 0;  // in cycles, [0, 1)
    double sum = 0;    // the current sample so far, as a part of the level
    double filled = 0; // the part of the current sample done
};

} // namespace dos::host
