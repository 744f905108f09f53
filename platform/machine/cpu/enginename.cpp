// The engine's name for --version.

#include "machine/cpu/engine.h"
#include "machine/machine.h"

namespace dos::machine {

// Turns the engine's packed version number into readable text, or says that no engine can be had.
std::string enginename() {
    const Engine *e = engine();
    if (!e)
        return "none (libunicorn.so.2 cannot be loaded)";
    unsigned v = e->version(nullptr, nullptr);
    // The lowest byte is dropped: 0x020101FF gives 2.1.1.
    std::string dotted = std::to_string(v >> 24) + "." + std::to_string(v >> 16 & 0xFF) + "." +
                         std::to_string(v >> 8 & 0xFF);
    return "Unicorn " + dotted + (e->bundled ? ", bundled" : ", the system's libunicorn.so.2");
}

} // namespace dos::machine
