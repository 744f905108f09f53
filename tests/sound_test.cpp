// The speaker as recorded (DOSSPEAKER=wav:FILE) and read back: pitches, tone lengths,
// pauses and silences, of whole runs of the built installer and of the platform itself.
// Lengths are exact where the clock is a virtual one (a whole run under the preloaded
// virtual clock, the platform in this process under the host-call table's); on the real
// clock they are held only to what a loaded machine cannot break. How close the real waits
// come to their lengths is measured by bench/cues.

#include "clock.h"
#include "dos.h"
#include "fixture.h"
#include "seam.h"
#include "settings.h"
#include "sound/speaker.h"
#include "sound/wave.h"
#include "term.h"
#include "tonescan.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tonescan::Span;

// What the speaker sounds for sound(hz): the timer's frequency over its whole divisor.
double pitch(unsigned hz) {
    return 1193181.0 / (1193181 / hz);
}

std::vector<Span> recording(const std::string &path) {
    tonescan::Wav w;
    EXPECT_EQ(tonescan::readwav(path, w), "");
    EXPECT_EQ(w.rate, 48000);
    return tonescan::spans(w);
}

std::vector<Span> tones(const std::vector<Span> &spans) {
    std::vector<Span> out;
    for (const Span &s : spans)
        if (s.pitch > 0)
            out.push_back(s);
    return out;
}

// The silence from the end of tone a to the start of tone b: 0 when none lies between.
double silence(const Span &a, const Span &b) {
    return b.start - a.end;
}

// What a loaded machine may add to a wait or a tone on the real clock (a 2-core CI runner
// beside a parallel build): far more than the tenths of a millisecond it takes when idle.
constexpr double loadslack = 0.015;

// Where the clock is virtual, a length in the recording is exact but for how closely the
// reader places an edge between pitches: a small part of a sample.
constexpr double exact = 0.05 / 48000;

void expecttone(const Span &s, unsigned hz, double seconds, double slack) {
    EXPECT_NEAR(s.pitch, pitch(hz), 0.1) << "the tone at " << s.start << " s";
    EXPECT_GE(s.length(), seconds - exact) << "the tone of " << hz << " Hz at " << s.start;
    EXPECT_LE(s.length(), seconds + slack) << "the tone of " << hz << " Hz at " << s.start;
}

const unsigned chime[] = {600, 800, 1000};

struct Recorded : testing::Test {
    fx::Install inst;
    std::string wav = inst.at("speaker.wav");
    std::vector<std::string> env{"DOSDRIVES=" + inst.drives(), "DOSSPEAKER=wav:" + wav,
                                 "PATH=/usr/bin:/bin"};
    fx::Preload vclock{VCLOCK_LIB};
    // The same run on the virtual clock.
    std::vector<std::string> virtualclock() const {
        std::vector<std::string> e = env;
        e.push_back(vclock.setting());
        return e;
    }
};

TEST_F(Recorded, AWholeRunToTheSample) {
    fx::Result r = fx::run(inst.at("c/INST"), "d\n", virtualclock());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Span> spans = recording(wav);
    ASSERT_FALSE(spans.empty());
    // Half a second of silence with the title showing, from the program's start.
    EXPECT_EQ(spans.front().pitch, 0);
    EXPECT_NEAR(spans.front().length(), 0.500, exact);
    std::vector<Span> t = tones(spans);
    ASSERT_EQ(t.size(), 12u);
    for (size_t i = 0; i < t.size(); i++) {
        SCOPED_TRACE(testing::Message() << "tone " << i + 1);
        expecttone(t[i], chime[i % 3], 0.200, exact);
        EXPECT_NEAR(t[i].start, 0.500 + 0.200 * (double)i, exact);
    }
    // Nothing but the waits takes time on this clock: the recording ends with the last tone.
    EXPECT_NEAR(spans.back().end, 0.500 + 12 * 0.200, exact);
}

TEST_F(Recorded, AWholeRun) {
    fx::Result r = fx::run(inst.at("c/INST"), "d\n", env);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Span> spans = recording(wav);
    ASSERT_FALSE(spans.empty());

    // The title shows for half a second in silence, from the start of the program.
    EXPECT_EQ(spans.front().pitch, 0);
    EXPECT_GE(spans.front().length(), 0.500);
    EXPECT_LT(spans.front().length(), 0.500 + loadslack);

    std::vector<Span> t = tones(spans);
    ASSERT_EQ(t.size(), 12u);
    for (size_t i = 0; i < t.size(); i++) {
        SCOPED_TRACE(testing::Message() << "tone " << i + 1);
        expecttone(t[i], chime[i % 3], 0.200, loadslack);
    }
    // Each tone starts as the one before ends: the speaker never falls silent within a
    // chime, nor within the completion signal's six tones.
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9, 10})
        EXPECT_EQ(silence(t[i], t[i + 1]), 0) << "after tone " << i + 1;
    // The start signal's two chimes: nosound, then at once the next chime.
    EXPECT_GE(silence(t[2], t[3]), 0);
    EXPECT_LT(silence(t[2], t[3]), loadslack);
    // Between the signals: the prompt, the answer and the installation.
    EXPECT_GT(silence(t[5], t[6]), 0);
    // The completion signal ends in silence, and so does the run.
    EXPECT_EQ(spans.back().pitch, 0);
}

TEST_F(Recorded, AFailedRunSoundsNoCompletionSignal) {
    inst.write("status/vizav", "3\n");
    fx::Result r = fx::run(inst.at("c/INST"), "d\n", virtualclock());
    ASSERT_EQ(r.status, 1);
    std::vector<Span> spans = recording(wav);
    std::vector<Span> t = tones(spans);
    ASSERT_EQ(t.size(), 6u) << "the start signal only";
    for (size_t i = 0; i < t.size(); i++)
        expecttone(t[i], chime[i % 3], 0.200, exact);
    EXPECT_NEAR(spans.back().end, 0.500 + 6 * 0.200, exact) << "nothing after the start signal";
}

TEST_F(Recorded, ARunEndedByASignalIsRecordedUpToIt) {
    term::Session s(fx::bindir() + "/zozorozu", inst.at("c/INST"), env);
    ASSERT_TRUE(s.until([](const term::Screen &v) { return v.col() == 74 && v.row() == 2; }));
    int64_t titled = dos::host::monotonic();
    ::usleep(800000); // 300 ms into the first chime: its second tone, 100 ms from either end
    int64_t signalled = dos::host::monotonic();
    s.signal(SIGTERM);
    int ws = s.finish();
    ASSERT_TRUE(WIFSIGNALED(ws));
    std::vector<Span> spans = recording(wav);
    std::vector<Span> t = tones(spans);
    // It ends on the tone that sounded when the signal came, cut short there.
    ASSERT_EQ(t.size(), 2u);
    expecttone(t[0], 600, 0.200, loadslack);
    EXPECT_NEAR(t[1].pitch, pitch(800), 0.1);
    // The file ends within the sample that the cut fell in, where an edge may leave its last
    // part looking silent.
    EXPECT_NEAR(spans.back().end, t[1].end, 1.0 / 48000) << "the recording ends with the tone";
    // It reaches the moment of the signal: the first tone began half a second after the
    // title was drawn.
    double reach = (double)(signalled - titled) / 1e9 - 0.500;
    EXPECT_NEAR(t[1].end - t[0].start, reach, loadslack);
}

// sound itself, recorded in this process on the virtual clock.
TEST(Speaker, SoundsTheTimersPitchUntilTheNextChange) {
    fx::VirtualClock clock;
    fx::Tree tree;
    ASSERT_EQ(dos::host::configure(nullptr, ("wav:" + tree.at("s.wav")).c_str(), nullptr, tree.dir),
              "");
    dos::host::startspeaker();
    dos::delay(10);   // a silence before the first tone
    dos::sound(3000); // divisor 397: 3005.49 Hz
    dos::delay(100);
    dos::sound(5000); // at once, without a break
    dos::delay(100);
    dos::sound(0);
    dos::delay(50);
    dos::sound(440);
    dos::delay(100);
    dos::sound(2000000); // above the timer's frequency
    dos::delay(50);
    dos::nosound();
    dos::delay(1);
    dos::nosound();

    std::vector<Span> spans = recording(tree.at("s.wav"));
    ASSERT_EQ(spans.size(), 6u);
    EXPECT_EQ(spans[0].pitch, 0);
    EXPECT_NEAR(spans[0].length(), 0.010, exact);
    expecttone(spans[1], 3000, 0.100, exact);
    EXPECT_NEAR(spans[1].pitch, 3005.49, 0.01);
    expecttone(spans[2], 5000, 0.100, exact);
    EXPECT_EQ(spans[2].start, spans[1].end);
    EXPECT_EQ(spans[3].pitch, 0);
    EXPECT_NEAR(spans[3].length(), 0.050, exact);
    expecttone(spans[4], 440, 0.100, exact);
    // The silence up to the first nosound; what follows reaches the file at the next wait.
    EXPECT_EQ(spans[5].pitch, 0);
    EXPECT_NEAR(spans[5].length(), 0.050, exact);
}

// A DOS program that ends with its tone on: the tone ends with it. Recorded on the real
// clock in a process of its own (the speaker is started once a process: the death test's
// child, run afresh, records into the directory the test names in SPEAKERTEST), the
// installer's own silence of 100 ms after the program. The program sounds its tone while it
// runs, for as long as its run takes (longer on a busy machine): what counts is that the
// 100 ms after it are silent.
TEST(Speaker, ADosProgramsToneEndsWithIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fx::Tree tree;
    const char *named = std::getenv("SPEAKERTEST"); // set in the child
    std::string dir = named ? named : tree.dir;
    if (!named) {
        tree.write("left.com", fx::Tree::slurp(std::string(DOS_PROGRAMS_DIR) + "/scr_left.com"));
        ::setenv("SPEAKERTEST", dir.c_str(), 1);
    }
    EXPECT_EXIT(
        {
            if (dos::host::configure(("C=" + dir).c_str(), ("wav:" + dir + "/s.wav").c_str(),
                                     nullptr, dir) != "")
                std::_Exit(2);
            dos::host::startspeaker();
            if (dos::spawnlp(dos::P_WAIT, "left.com", "left.com", nullptr) != 0)
                std::_Exit(3);
            dos::delay(100);
            dos::nosound();
            dos::delay(1);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    ::unsetenv("SPEAKERTEST");
    std::vector<Span> spans = recording(dir + "/s.wav");
    for (const Span &s : tones(spans))
        EXPECT_NEAR(s.pitch, 500.08, 0.01) << "the program's tone from " << s.start << " s";
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.back().pitch, 0) << "the tone went on after the program";
    constexpr double rounding = 0.005; // the wave's spans start and end on its samples
    EXPECT_GE(spans.back().length(), 0.100 - rounding) << "the installer's 100 ms are silent";
}

// The samples of the wave itself.
TEST(Wave, ToneAfterSilenceStartsOnItsRisingEdge) {
    using dos::host::Wave;
    int16_t out[Wave::maxsamples];
    Wave w;
    // 1000 Hz is 48 samples a cycle: 36 samples end it three quarters through, low.
    int16_t *end = w.run(36, 1000, out);
    ASSERT_EQ(end - out, 36);
    EXPECT_EQ(out[0], Wave::level);
    EXPECT_EQ(out[35], -Wave::level);
    EXPECT_EQ(w.run(10, 0, out) - out, 10);
    EXPECT_EQ(out[9], 0);
    end = w.run(30, 1000, out);
    ASSERT_EQ(end - out, 30);
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(out[i], Wave::level) << "sample " << i << ": the first half cycle is high";
    EXPECT_EQ(out[24], -Wave::level);
}

TEST(Wave, PitchChangeKeepsThePhase) {
    using dos::host::Wave;
    int16_t out[Wave::maxsamples];
    Wave w;
    w.run(12, 1000, out); // a quarter cycle, high
    int16_t *end = w.run(12, 2000, out);
    ASSERT_EQ(end - out, 12);
    // The rest of the high half at 2000 Hz takes 6 samples, then the low half 12.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(out[i], Wave::level) << i;
    for (int i = 6; i < 12; i++)
        EXPECT_EQ(out[i], -Wave::level) << i;
}

} // namespace
