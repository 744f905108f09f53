// Sets the platform up from its settings before the installer's main runs. A setup error
// ends the process with status 2 before anything is drawn.

#include "clock.h"
#include "settings.h"
#include "sound/speaker.h"
#include "sys.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const bool started = [] {
    dos::host::programstart();
    char *cwd = sys::getcwd(nullptr, 0);
    std::string err =
        cwd ? dos::host::configure(std::getenv("DOSDRIVES"), std::getenv("DOSSPEAKER"),
                                   std::getenv("PATH"), cwd, std::getenv("DOSCWD"))
            : "the start directory cannot be read";
    std::free(cwd);
    // A write past the file size limit then fails like a full disk instead of ending the run.
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sys::sigaction(SIGXFSZ, &ign, nullptr);
    if (err.empty())
        err = dos::host::startspeaker(); // so that the first tone, half a second after the
                                         // title, is on time; a recording's file is a setting
    if (!err.empty()) {
        for (char &c : err)
            if ((unsigned char)c < 0x20 || c == 0x7F)
                c = '?'; // a setting's own line ends must not break the one line
        std::fprintf(stderr, "zozorozu: %s\n", err.c_str());
        std::exit(2);
    }
    return true;
}();

} // namespace
