// Runs one program through the platform's program start, as the installer runs its tools:
// dosrun PROGRAM [ARG...]. Exits with the program's exit code when it ended normally; says on
// stderr how it ended otherwise (exit status 200 + the way it ended, with the reason of an
// abnormal end), or why it could not be
// started (status 255). The disks and PATH come from the environment, as for the installer.
// A run on another engine library (tests/engine-run, ZOZOROZU_ENGINE_VERSION set) ends with
// status 253 when another engine was loaded, so that a library path lost on the way fails
// the test instead of passing on the system's engine.

#include "dos.h"
#include "machine/cpu/engine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool rightengine() {
    const char *asked = std::getenv("ZOZOROZU_ENGINE_VERSION");
    if (!asked)
        return true;
    const dos::machine::Engine *e = dos::machine::engine();
    unsigned v = e ? e->version(nullptr, nullptr) : 0;
    std::string got = std::to_string(v >> 24) + "." + std::to_string(v >> 16 & 0xFF) + "." +
                      std::to_string(v >> 8 & 0xFF);
    if (got == asked)
        return true;
    std::fprintf(stderr, "dosrun: engine %s loaded, %s asked for\n", got.c_str(), asked);
    return false;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dosrun PROGRAM [ARG...]\n");
        return 254;
    }
    const char *a[9] = {};
    for (int i = 2; i < argc && i < 10; i++)
        a[i - 2] = argv[i];
    int status = dos::spawnlp(dos::P_WAIT, argv[1], argv[1], a[0], a[1], a[2], a[3], a[4], a[5],
                              a[6], a[7], a[8], nullptr);
    if (!rightengine())
        return 253;
    if (status == -1) {
        dos::perror("dosrun");
        return 255;
    }
    if (status >> 8) {
        const char *why = dos::endreason();
        std::fprintf(stderr, "dosrun: ended with type %d%s%s\n", status >> 8, *why ? ": " : "",
                     why);
        return 200 + (status >> 8);
    }
    return status & 0xFF;
}
