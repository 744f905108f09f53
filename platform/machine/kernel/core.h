// The state of the programs running on the DOS machine (internal to machine/): what the
// kernel's services need beyond Machine.
#pragma once

#include "machine/services.h"
#include "screen/keyboard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dos::machine {

// A parent waiting for its child: its registers at its 4Bh, its disk transfer area and the
// child's PSP.
struct Frame {
    Regs r;
    uint32_t dta = 0;
    uint16_t child = 0; // the PSP of the child it waits for
};

// The running programs and how the last one ended.
struct Core {
    Machine m;
    std::vector<Frame> parents;     // each waiting parent, innermost last
    uint16_t childstatus = 0;       // 4Dh: how the last child ended (type in AH, code in AL)
    bool breakon = false;           // 33h: Ctrl-C checked at every call
    bool done = false;              // the first program has ended
    int status = 0;                 // its exit status: code in the low byte, type in the next
    std::string reason;             // why it ended abnormally, for the error line
    bool jumped = false;            // the served call moved CS:IP
    std::optional<host::Keys> keys; // key by key while DOS programs run, not host ones
};

} // namespace dos::machine
