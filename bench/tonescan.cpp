#include "tonescan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tonescan {

static uint32_t get(const std::string &b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = v << 8 | (unsigned char)b[at + i];
    return v;
}

std::string readwav(const std::string &path, Wav &out) {
    std::ifstream f(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 44)
        return "shorter than a header";
    if (b.compare(0, 4, "RIFF") || b.compare(8, 8, "WAVEfmt ") || b.compare(36, 4, "data"))
        return "not a WAV header";
    if (get(b, 16, 4) != 16 || get(b, 20, 2) != 1 || get(b, 22, 2) != 1 || get(b, 34, 2) != 16)
        return "not 16-bit mono PCM";
    if (get(b, 4, 4) != b.size() - 8 || get(b, 40, 4) != b.size() - 44)
        return "the header's sizes do not match the file's " + std::to_string(b.size());
    out.rate = (int)get(b, 24, 4);
    if (get(b, 28, 4) != (uint32_t)out.rate * 2 || get(b, 32, 2) != 2)
        return "bytes a second or a sample do not match the rate";
    out.samples.resize((b.size() - 44) / 2);
    for (size_t i = 0; i < out.samples.size(); i++)
        out.samples[i] = (int16_t)get(b, 44 + 2 * i, 2);
    return "";
}

namespace {

struct Edge {
    double at; // in samples
    bool rising;
};

// A stretch of edges of one half-period.
struct Cluster {
    size_t first, last; // edges
    double half;        // half-period, samples
};

// A zero sample is silence, unless it is an edge that fell in the middle of the sample.
std::vector<bool> silent(const std::vector<int16_t> &s) {
    std::vector<bool> out(s.size());
    for (size_t i = 0; i < s.size(); i++)
        out[i] = s[i] == 0 && !(i > 0 && i + 1 < s.size() && (s[i - 1] > 0) != (s[i + 1] > 0) &&
                                s[i - 1] != 0 && s[i + 1] != 0);
    return out;
}

// The edges in samples [from, to): where the wave goes between its two levels, placed by the
// samples that the edge fell in.
std::vector<Edge> edges(const std::vector<int16_t> &s, size_t from, size_t to, double level) {
    std::vector<Edge> out;
    long last = -1;
    int sign = 0;
    for (size_t k = from; k < to; k++) {
        if (std::abs(s[k]) != level)
            continue;
        int now = s[k] > 0 ? 1 : -1;
        if (sign != 0 && now != sign) {
            double at = last + 1;
            for (long p = last + 1; p < (long)k; p++)
                at += sign > 0 ? (s[p] / level + 1) / 2 : (1 - s[p] / level) / 2;
            out.push_back({at, now > 0});
        }
        last = (long)k;
        sign = now;
    }
    return out;
}

// Edges are placed to a small part of a sample, so one pitch's half-periods agree closely.
bool near(double a, double b, double tolerance = 0.005) {
    return std::fabs(a - b) <= tolerance * b;
}

std::vector<Cluster> clusters(const std::vector<Edge> &e) {
    std::vector<Cluster> out;
    for (size_t i = 0; i + 1 < e.size();) {
        size_t j = i + 1;
        while (j + 1 < e.size() && near(e[j + 1].at - e[j].at, e[j].at - e[j - 1].at))
            j++;
        // A mixed half-period between two pitches is none of them; one that came close to
        // the next pitch's may have joined it, so the pitch is taken from the inner ones.
        if (j - i >= 4)
            out.push_back({i, j, (e[j - 1].at - e[i + 1].at) / (double)(j - i - 2)});
        i = j;
    }
    return out;
}

// Where the pitch of a gave way to that of b.
double boundary(const std::vector<Edge> &e, const Cluster &a, const Cluster &b) {
    double from = e[a.last].at, to = e[b.first].at, gap = to - from;
    if (b.first == a.last)
        return from;
    double lo = std::min(a.half, b.half), hi = std::max(a.half, b.half);
    if (gap >= lo * 0.995 && gap <= hi * 1.005) // the phase ran on: one half-cycle of each
        return std::clamp(from + (1 - gap / b.half) / (1 / a.half - 1 / b.half), from, to);
    // b started afresh, on its rising edge
    return e[b.first].rising ? to : to - b.half;
}

} // namespace

std::vector<Span> spans(const Wav &w) {
    const std::vector<int16_t> &s = w.samples;
    double level = 0;
    for (int16_t v : s)
        level = std::max(level, (double)std::abs(v));
    std::vector<bool> quiet = silent(s);
    std::vector<Span> out;
    double r = w.rate;
    auto add = [&](double start, double end, double pitch) {
        if (end > start)
            out.push_back({start / r, end / r, pitch});
    };
    double heard = 0; // end of the last tone, samples
    for (size_t i = 0; i < s.size();) {
        if (quiet[i]) {
            i++;
            continue;
        }
        size_t j = i;
        while (j < s.size() && !quiet[j])
            j++;
        double start = i + 1 - std::abs(s[i]) / level;
        double end = j - 1 + std::abs(s[j - 1]) / level;
        add(heard, start, 0);
        std::vector<Edge> e = edges(s, i, j, level);
        std::vector<Cluster> c = clusters(e);
        double from = start;
        for (size_t k = 0; k < c.size(); k++) {
            double to = k + 1 < c.size() ? boundary(e, c[k], c[k + 1]) : end;
            add(from, to, r / (2 * c[k].half));
            from = to;
        }
        heard = end;
        i = j;
    }
    add(heard, (double)s.size(), 0);
    return out;
}

} // namespace tonescan
