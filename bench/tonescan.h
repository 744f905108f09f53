// A recording of the speaker read back: the WAV file of a square wave and silence that
// DOSSPEAKER=wav: writes, as spans of tone and silence with their times and pitches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tonescan {

struct Wav {
    int rate = 0;
    std::vector<int16_t> samples;
};

// Reads a mono 16-bit PCM WAV file whose header's sizes match the file. Returns "" or what
// is wrong with the file.
std::string readwav(const std::string &path, Wav &out);

// A stretch of the recording, in seconds from its start. Pitch 0 is silence.
struct Span {
    double start = 0, end = 0;
    double pitch = 0;
    double length() const {
        return end - start;
    }
};

// The recording as its silences and tones in order. A tone is a stretch of one pitch; where
// one pitch follows another without silence the boundary is found from the phase of both.
// The wave is taken to be sampled by area, so that edges fall between sample boundaries.
std::vector<Span> spans(const Wav &w);

} // namespace tonescan
