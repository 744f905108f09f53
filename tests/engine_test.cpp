// Which engine library the machine loaded: the one a run names in ZOZOROZU_ENGINE_VERSION (the
// runs on other Debian releases' libraries, tests/engine-run), else the one it was built
// against, and the bundled one in a build that links it. A library path that the loader ignored
// fails here, not as a pass on the wrong engine.

#include "machine/cpu/engine.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string dotted(unsigned major, unsigned minor, unsigned patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

TEST(Engine, IsTheLibraryTheRunAsksFor) {
    const dos::machine::Engine *e = dos::machine::engine();
    ASSERT_NE(e, nullptr) << "libunicorn.so.2 not loaded";
    unsigned v = e->version(nullptr, nullptr);
    const char *asked = std::getenv("ZOZOROZU_ENGINE_VERSION");
    std::string want = asked ? asked : dotted(UC_VERSION_MAJOR, UC_VERSION_MINOR, UC_VERSION_PATCH);
    EXPECT_EQ(dotted(v >> 24, v >> 16 & 0xFF, v >> 8 & 0xFF), want);
#ifdef ZOZOROZU_ENGINE_BUNDLED
    EXPECT_TRUE(e->bundled);
#else
    EXPECT_FALSE(e->bundled);
#endif
}

} // namespace
