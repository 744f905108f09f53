// The terminal's own signals (internal to the platform): a resize, a suspend and a continue.
#pragma once

namespace dos::host {

// From now on SIGWINCH and SIGCONT draw the screen again from its cells, and SIGTSTP first
// gives the terminal back its default attributes and its mode at start, with the cursor
// below the screen, then stops the process. The work is done on a thread of its own, in
// the console's turn, never inside a signal handler. Once; later calls do nothing.
void watchterminal();

} // namespace dos::host
