// The speaker recorded as a WAV file that follows real time from the start of the program.
// A change of tone only notes its time; the samples up to it are made while the program
// waits (idle), so that recording takes nothing from a tone's time. Each append of samples
// is followed by the header's sizes, so that the file is valid at every moment. At the end
// of the process, a signal included, the time up to the end is appended too.

#include "clock.h"
#include "ending.h"
#include "sound/speaker.h"
#include "sound/wave.h"
#include "sys.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dos::host {

namespace {

constexpr int header = 44;

void put16(unsigned char *p, unsigned v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

void put32(unsigned char *p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// Writes n bytes at offset at, whole: a write cut short or interrupted goes on.
bool putat(int fd, const unsigned char *p, size_t n, off_t at) {
    while (n > 0) {
        ssize_t done = sys::pwrite(fd, p, n, at);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        p += done;
        n -= (size_t)done;
        at += done;
    }
    return true;
}

class Recording final : public Output {
  public:
    explicit Recording(int file) : fd(file) {
        unsigned char h[header] = {};
        std::memcpy(h, "RIFF", 4);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(h + 16, 16);             // the format chunk's size
        put16(h + 20, 1);              // PCM
        put16(h + 22, 1);              // one channel
        put32(h + 24, Wave::rate);     // samples a second
        put32(h + 28, Wave::rate * 2); // bytes a second
        put16(h + 32, 2);              // bytes a sample
        put16(h + 34, 16);             // bits a sample
        std::memcpy(h + 36, "data", 4);
        ok = putat(fd, h, header, 0);
        sizes();
    }

    void play(const Tone &t) override {
        Holdsignals hold;
        if (noted == sizeof changes / sizeof changes[0])
            catchup();
        changes[noted++] = {monotonic(), t.pitch};
    }

    void idle() override {
        Holdsignals hold;
        catchup();
    }

    // Appends the time up to the end, and the rest of the sample that it ends in, if any;
    // async-signal-safe.
    void end(bool) override {
        Holdsignals hold;
        catchup();
        upto(monotonic());
        if (wave.partial() > 0)
            append(1 - wave.partial());
        sys::close(fd);
        ok = false;
    }

  private:
    struct Change {
        int64_t at;
        double pitch;
    };

    void catchup() {
        for (int i = 0; i < noted; i++) {
            upto(changes[i].at);
            pitch = changes[i].pitch;
        }
        noted = 0;
    }

    void upto(int64_t now) {
        double at = (double)(now - programstart()) * Wave::rate / 1e9;
        append(at - done);
    }

    void append(double span) {
        constexpr double most = Wave::maxsamples - 1;
        while (ok && span > 0) {
            double step = span < most ? span : most;
            int16_t *end = wave.run(step, pitch, buf);
            done += step;
            span -= step;
            size_t n = 0;
            for (int16_t *s = buf; s < end; s++, n += 2)
                put16(bytes + n, (uint16_t)*s);
            ok = putat(fd, bytes, n, header + written);
            written += n;
            sizes();
        }
    }

    void sizes() {
        unsigned char v[4];
        put32(v, (uint32_t)(header - 8 + written));
        putat(fd, v, 4, 4);
        put32(v, (uint32_t)written);
        putat(fd, v, 4, 40);
    }

    int fd;
    bool ok = false;
    Wave wave;
    Change changes[16];
    int noted = 0; // changes not yet in the file
    double pitch = 0;
    double done = 0;     // samples of the program's time in the file or the current sample
    int64_t written = 0; // bytes of samples in the file
    int16_t buf[Wave::maxsamples];
    unsigned char bytes[2 * Wave::maxsamples];
};

} // namespace

std::unique_ptr<Output> openwav(const std::string &path) {
    programstart(); // the recording counts from the program's start, or else from now
    int fd = sys::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    return std::make_unique<Recording>(fd);
}

} // namespace dos::host
