// How a DOS program that waits for what cannot come is ended: the looks for a key at the end
// of the input, and Ctrl-C and SIGQUIT whatever the program does with INT 23h.

#include "dosterm.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

const std::string endline = "dosrun: ended with type 2: end of input while waiting for a key\n";

// How long after its second of looks a program may take to be ended, on a loaded machine.
constexpr double slack = 2.0; // s

// At the end of the input, a program that does nothing but look for a key is ended after a
// second, with the line of a program that waits with a read.
TEST(EndOfInput, APeekLoopEnds) {
    for (const char *look : {"b", "e", "k", "d"}) {
        SCOPED_TRACE(look);
        dt::Ran r = dt::piped({"hostile_peek.com", look}, "");
        EXPECT_EQ(r.code, 202);
        EXPECT_EQ(r.err, endline);
        EXPECT_GE(r.secs, 1.0);
        EXPECT_LT(r.secs, 1.0 + slack);
    }
}

// Keys that are there are found first; one that does more than look is left alone.
TEST(EndOfInput, OnlyLooksAloneAreEnded) {
    dt::Ran keys = dt::piped({"kbd_peek.com"}, "x");
    EXPECT_EQ(keys.code, 0);
    EXPECT_EQ(keys.err, "2D78 0078 ");
    dt::Ran busy = dt::piped({"kbd_tick.com"}, "");
    EXPECT_EQ(busy.code, 0) << busy.err;
    EXPECT_EQ(busy.err, "");
}

} // namespace
