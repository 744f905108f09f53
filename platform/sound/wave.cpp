#include "sound/wave.h"

#include <algorithm>
#include <cstdint>

namespace dos::host {

// floor and lround of the wave's own, so that the installer needs no libm: loading it costs
// resident memory and time before the title, and the static one does not link in a PIE.
static double down(double x) {
    if (!(x > -0x1p52 && x < 0x1p52))
        return x; // integral already, or not a number
    double t = (double)(int64_t)x;
    return t > x ? t - 1 : t;
}

static int16_t nearest(double x) {
    double t = (double)(int64_t)x; // toward zero; x is a sample, well within range
    double d = x - t;              // exact
    return (int16_t)(d >= 0.5 ? t + 1 : d <= -0.5 ? t - 1 : t);
}

// The integral of the wave over a cycle from its rising edge up to x cycles: it is +1 for
// the first half of the cycle and -1 for the second.
static double ramp(double x) {
    x -= down(x);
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
            double whole = std::min(down((edge - phase) / cycles), down(span));
            if (whole > 0) {
                int16_t *end = out + (int)whole;
                std::fill(out, end, phase < 0.5 ? level : -level);
                out = end;
                phase += whole * cycles;
                phase -= down(phase);
                span -= whole;
                continue;
            }
        }
        bool completes = span >= 1 - filled;
        double step = completes ? 1 - filled : span;
        if (pitch > 0) {
            double to = phase + cycles * step;
            sum += (ramp(to) - ramp(phase)) / cycles;
            phase = to - down(to);
        }
        span -= step;
        filled += step;
        if (completes) {
            *out++ = nearest(level * sum);
            sum = 0;
            filled = 0;
        }
    }
    return out;
}

} // namespace dos::host
