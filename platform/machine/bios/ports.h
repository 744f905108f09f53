// The ports' own state (internal to machine/).
#pragma once

namespace dos::machine {

// The timer and the speaker as at power-on, the speaker silent: at a program's start and end.
void portsreset();

} // namespace dos::machine
