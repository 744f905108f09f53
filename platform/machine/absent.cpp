// The installer built without the DOS machine (where Unicorn's headers cannot be had): a DOS
// program fails to start as when the engine's library is missing at run time.

#include "dos.h"
#include "machine/machine.h"

namespace dos::machine {

int run(const std::vector<uint8_t> &, const std::string &, const std::string &,
        const std::string &) {
    errnum = enoexec;
    return -1;
}

std::string enginename() {
    return "none (built without the DOS machine)";
}

const std::string &endreason() {
    static const std::string none;
    return none;
}

} // namespace dos::machine
