// The terminal's own signals (internal to the platform): a resize, a suspend and a continue.
#pragma once

#include <csignal>

namespace dos::host {

// From now on SIGWINCH and SIGCONT draw the screen again from its cells, and SIGTSTP first
// gives the terminal back its default attributes and its mode at start, with the cursor
// below the screen, then stops the process. The work is done on a thread of its own, in
// the console's turn, never inside a signal handler. Once; later calls do nothing.
void watchterminal();

// Whether a suspend is under way: SIGTSTP has come, and the process has not yet stopped and
// continued. The terminal may meanwhile be its owner's again.
bool suspending();

// Waits until no suspend is under way.
void awaitsuspend();

// Whether watchterminal has started the watcher: a suspend key can be done.
bool watching();

// The suspend key was typed: the terminal is given back, then the whole job stops, as
// SIGTSTP does but in that order. A suspend is under way from now on.
void suspendjob();

// Whether the terminal on fd has this process's group in its foreground (or is none): while
// another group has it, it is that group's and not to be written to.
bool terminalours(int fd);

// While it lives, this thread's terminal calls are made, or a read fails with EIO, while the
// process group is in the background, instead of stopping the process (SIGTTIN, SIGTTOU).
class Holdjobstops {
  public:
    Holdjobstops();
    ~Holdjobstops();
    Holdjobstops(const Holdjobstops &) = delete;
    Holdjobstops &operator=(const Holdjobstops &) = delete;

  private:
    sigset_t old;
};

} // namespace dos::host
