// The speaker as recorded (DOSSPEAKER=wav:FILE) and read back: pitches, tone lengths,
// pauses and silences, of whole runs of the built installer and of the platform itself.

#include "clock.h"
#include "dos.h"
#include "fixture.h"
#include "settings.h"
#include "sound/speaker.h"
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

void expecttone(const Span &s, unsigned hz, double seconds) {
    EXPECT_NEAR(s.pitch, pitch(hz), 0.1) << "the tone at " << s.start << " s";
    EXPECT_NEAR(s.length(), seconds, 0.001) << "the tone of " << hz << " Hz at " << s.start;
}

const unsigned chime[] = {600, 800, 1000};

struct Recorded : testing::Test {
    fx::Install inst;
    std::string wav = inst.at("speaker.wav");
    std::vector<std::string> env{"DOSDRIVES=" + inst.drives(), "DOSSPEAKER=wav:" + wav,
                                 "PATH=/usr/bin:/bin"};
};

TEST_F(Recorded, AWholeRun) {
    fx::Result r = fx::run(inst.at("c/INST"), "d\n", env);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Span> spans = recording(wav);
    ASSERT_FALSE(spans.empty());

    // The title shows for half a second in silence, from the start of the program.
    EXPECT_EQ(spans.front().pitch, 0);
    EXPECT_GE(spans.front().length(), 0.500);
    EXPECT_LT(spans.front().length(), 0.510);

    std::vector<Span> t = tones(spans);
    ASSERT_EQ(t.size(), 12u);
    for (size_t i = 0; i < t.size(); i++) {
        SCOPED_TRACE(testing::Message() << "tone " << i + 1);
        expecttone(t[i], chime[i % 3], 0.200);
    }
    // Each tone starts as the one before ends: the speaker never falls silent within a
    // chime, nor within the completion signal's six tones.
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9, 10})
        EXPECT_EQ(silence(t[i], t[i + 1]), 0) << "after tone " << i + 1;
    // The start signal's two chimes: nosound, then at once the next chime.
    EXPECT_GE(silence(t[2], t[3]), 0);
    EXPECT_LT(silence(t[2], t[3]), 0.001);
    // Between the signals: the prompt, the answer and the installation.
    EXPECT_GT(silence(t[5], t[6]), 0);
    // The completion signal ends in silence, and so does the run.
    EXPECT_EQ(spans.back().pitch, 0);
}

TEST_F(Recorded, AFailedRunSoundsNoCompletionSignal) {
    inst.write("status/vizav", "3\n");
    fx::Result r = fx::run(inst.at("c/INST"), "d\n", env);
    ASSERT_EQ(r.status, 1);
    std::vector<Span> spans = recording(wav);
    std::vector<Span> t = tones(spans);
    ASSERT_EQ(t.size(), 6u) << "the start signal only";
    for (size_t i = 0; i < t.size(); i++)
        expecttone(t[i], chime[i % 3], 0.200);
    EXPECT_EQ(spans.back().pitch, 0);
}

TEST_F(Recorded, ARunEndedByASignalLeavesAValidRecording) {
    term::Session s(fx::bindir() + "/zozorozu", inst.at("c/INST"), env);
    ASSERT_TRUE(s.until([](const term::Screen &v) { return v.col() == 74 && v.row() == 2; }));
    ::usleep(800000); // into the first chime
    s.signal(SIGTERM);
    int ws = s.finish();
    ASSERT_TRUE(WIFSIGNALED(ws));
    std::vector<Span> t = tones(recording(wav));
    // The tones up to the signal, all whole but the last, which it cut short.
    ASSERT_GE(t.size(), 1u);
    ASSERT_LE(t.size(), 6u);
    for (size_t i = 0; i + 1 < t.size(); i++)
        expecttone(t[i], chime[i % 3], 0.200);
    EXPECT_NEAR(t.back().pitch, pitch(chime[(t.size() - 1) % 3]), 0.1);
    EXPECT_LT(t.back().length(), 0.200);
}

// sound itself, recorded in this process.
TEST(Speaker, SoundsTheTimersPitchUntilTheNextChange) {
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
    expecttone(spans[1], 3000, 0.100);
    EXPECT_NEAR(spans[1].pitch, 3005.49, 0.01);
    expecttone(spans[2], 5000, 0.100);
    EXPECT_EQ(spans[2].start, spans[1].end);
    EXPECT_EQ(spans[3].pitch, 0);
    EXPECT_NEAR(spans[3].length(), 0.050, 0.001);
    expecttone(spans[4], 440, 0.100);
    EXPECT_EQ(spans[5].pitch, 0);
    EXPECT_NEAR(spans[5].length(), 0.051, 0.001);
}

} // namespace
