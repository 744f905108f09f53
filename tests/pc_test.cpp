// The DOS machine's PC through genuine DOS programs (tests/dos/tick_*.asm, bios_svc.asm,
// fpu_err.asm, fpu_ne.asm) run by dosrun: IRQ 0 from the host's clock into the BIOS's count
// and into a program's own handlers, the BIOS segment that handlers chain to, the BIOS's
// services, and the coprocessor's errors as IRQ 13.

#include "fixture.h"
#include "support/dosprog.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

// A run is killed after this long: a program that waits on a clock that does not tick hangs,
// and a hang is to fail the test, not stall it.
constexpr double limit = 10; // seconds

// Real time is measured here: the figures a program or a run's length give are held to
// these tolerances, wide enough for a loaded machine, narrow enough to see a timer that is
// not there or runs at another rate.
constexpr double slack = 0.35; // seconds a run may take beyond its ticks

// dosrun program on disk C of the test programs, without a speaker or a locale, standard
// input and output /dev/null.
dp::Ran dosrun(const std::string &program) {
    dp::Run r{{program}};
    r.env = {"DOSDRIVES=C=" + dp::programs, "DOSSPEAKER=none"};
    fx::carried(r.env);
    r.in = dp::In::null;
    r.out = dp::Out::null;
    r.deadline = limit;
    return dp::run(r);
}

constexpr double tick = 65536 / 1193182.0; // seconds

// ---- The tick -------------------------------------------------------------------------------

// The BIOS's count at 0040:006Ch goes on while a program polls it without a call, as period
// runtimes calibrate their delay: three changes take two to three ticks; and each comes as
// the timer's channel 0 starts its count again.
TEST(Timer, TheCountTicksWhileAProgramPollsIt) {
    dp::Ran r = dosrun("tick_poll");
    EXPECT_EQ(r.status, 0) << "1: channel 0 was far into its count at the tick\n" << r.err;
    EXPECT_GE(r.seconds, 2 * tick);
    EXPECT_LT(r.seconds, 3 * tick + slack);
}

// At midnight the count goes back to 0 and the flag at 0470h is set, which 1Ah/00h gives
// once: as the machine counts, and as the BIOS segment's INT 08h code does, delivered also
// into code that ran before the program took INT 1Ch.
TEST(Timer, MidnightWrapsTheCountAndSetsTheFlag) {
    dp::Ran r = dosrun("tick_mid");
    EXPECT_EQ(r.status, 0) << "1/2: the count did not wrap to 0, 3/4: 1Ah/00h did not give the "
                              "flag once (as the machine counts / as the BIOS's code counts)\n"
                           << r.err;
}

// A program's own INT 08h and INT 1Ch handlers run at the timer's rate while it computes
// without a call: ten of them take ten ticks of the host's clock (as 21h/2Ch measures it,
// within its hundredths), the BIOS's handler it chains to counts them, and calls INT 1Ch.
TEST(Timer, AProgramsOwnHandlersRunAtTheTimersRate) {
    dp::Ran r = dosrun("tick_own");
    ASSERT_EQ(r.status, 0) << r.err;
    unsigned hundredths = 0, n08 = 0, n1c = 0, counted = 0;
    ASSERT_EQ(std::sscanf(r.err.c_str(), "%x %x %x %x", &hundredths, &n08, &n1c, &counted), 4)
        << r.err;
    EXPECT_EQ(n08, 10u);
    EXPECT_EQ(n1c, 10u);
    EXPECT_EQ(counted, 10u);
    EXPECT_GE(hundredths, (unsigned)(9 * tick * 100) - 1);
    EXPECT_LE(hundredths, (unsigned)((10 * tick + slack) * 100));
}

// IF clear holds the ticks off; once it is set, they come.
TEST(Timer, ClearedInterruptsHoldTicksOffUntilSet) {
    dp::Ran r = dosrun("tick_cli");
    EXPECT_EQ(r.status, 0) << "1: a tick came while IF was clear, 2: none came after it was set\n"
                           << r.err;
}

// HLT waits for the next tick, and the program's handler runs before it goes on.
TEST(Timer, HaltWaitsForTheNextTick) {
    dp::Ran r = dosrun("tick_hlt");
    EXPECT_EQ(r.status, 0) << "1: five HLTs did not take five ticks, 2: its handler did not run "
                              "once after each\n"
                           << r.err;
    EXPECT_GE(r.seconds, 10 * tick);
}

// ---- The BIOS segment and services -----------------------------------------------------------

TEST(Bios, HandlersChainToTheBiosSegmentAndItsServicesAnswerAsABiosDoes) {
    dp::Ran r = dosrun("bios_svc");
    EXPECT_EQ(r.status, 0) << "the check of that number in tests/dos/bios_svc.asm failed\n"
                           << r.err;
}

// ---- The coprocessor ------------------------------------------------------------------------

// Each program exits with 0, or the number its comment gives for the check that failed.
struct Fpu {
    const char *program;
    const char *fails;
};

void PrintTo(const Fpu &f, std::ostream *os) {
    *os << f.program;
}

class Coprocessor : public testing::TestWithParam<Fpu> {};

// An unmasked exception is IRQ 13 into INT 75h, whose BIOS handler calls INT 02h; with
// CR0.NE cleared by the program, as a runtime does on a 486, it is IRQ 13 still.
TEST_P(Coprocessor, AnUnmaskedExceptionIsIrq13) {
    dp::Ran r = dosrun(GetParam().program);
    EXPECT_EQ(r.status, 0) << GetParam().fails << "\n" << r.err;
}

// The bundled engine's x87 answers as a 387: invalid for 0/0, the root and the logarithm of a
// negative number, zero divide for 1/0 and log2(0), and FYL2X pops. The system's 2.0.1 gets
// these wrong (a zero divide for 0/0, C2 set instead of invalid, no pop).
TEST(Coprocessor, AnswersAsA387) {
#ifndef ZOZOROZU_ENGINE_BUNDLED
    GTEST_SKIP() << "the system's engine's x87 is as its version has it; the bundled one mends it";
#endif
    dp::Ran r = dosrun("fpu_387");
    EXPECT_EQ(r.status, 0) << "the check of that number in tests/dos/fpu_387.asm failed\n" << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Coprocessor,
    testing::Values(Fpu{"fpu_err", "1: INT 02h's handler did not run once, 2: INT 75h's did not"},
                    Fpu{"fpu_ne", "1: INT 75h's handler did not run once with NE clear"}),
    [](const testing::TestParamInfo<Fpu> &i) { return std::string(i.param.program); });

} // namespace
