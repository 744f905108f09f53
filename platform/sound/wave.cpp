#include "sound/wave.h"

#include <algorithm>
#include <cmath>

namespace dos::host {

// The integral of the wave over a cycle from its rising edge up to x cycles: it is +1 for
// the first half of the cycle and -1 for the second.
static double ramp(double x) {
    x -= std::floor(x);
    return x < 0.5 ? x : 1 - x;
}

int16_t *Wave::run(double span, double hz, int16_t *out) {
    if (hz > 0 && pitch == 0)
        phase = 0;
    pitch = hz;
    const double cycles = pitch / rate; // a sample's part of a cycle
    while (span > 0) {
        if (filled == 0 && span >= 1) {
            // Whole samples of silence, or up to the next edge, are at one level and need no
            // integration: most of the wave is these.
            if (pitch == 0) {
                int16_t *end = out + (int)span;
                std::fill(out, end, 0);
                span -= (double)(end - out);
                out = end;
                continue;
            }
            double edge = phase < 0.5 ? 0.5 : 1;
            double whole = std::min(std::floor((edge - phase) / cycles), std::floor(span));
            if (whole > 0) {
                int16_t *end = out + (int)whole;
                std::fill(out, end, phase < 0.5 ? level : -level);
                out = end;
                phase += whole * cycles;
                phase -= std::floor(phase);
                span -= whole;
                continue;
            }
        }
        bool completes = span >= 1 - filled;
        double step = completes ? 1 - filled : span;
        if (pitch > 0) {
            double to = phase + cycles * step;
            sum += (ramp(to) - ramp(phase)) / cycles;
            phase = to - std::floor(to);
        }
        span -= step;
        filled += step;
        if (completes) {
            *out++ = (int16_t)std::lround(level * sum);
            sum = 0;
            filled = 0;
        }
    }
    return out;
}

} // namespace dos::host
