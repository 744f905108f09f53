// The platform's settings, read once at start (internal to the platform and its tests).
#pragma once

#include <string>
#include <vector>

namespace dos::host {

// Where the speaker goes (DOSSPEAKER).
struct SpeakerSetting {
    enum Kind { automatic, pcspkr, alsa, wav, none } kind = automatic;
    std::string arg; // the ALSA device, or the WAV file's host path
};

struct Settings {
    SpeakerSetting speaker;
    std::vector<std::string> path; // PATH's entries as DOS paths, in their order
    bool haspath = false;          // PATH was set
};

Settings &settings();

// Sets up the disks and the settings for a process started in the host directory startdir,
// from the values of DOSDRIVES, DOSSPEAKER and PATH (nullptr when unset). DOSDRIVES holds
// L=/dir entries and @FILE ones, the mount lines of a DOSBox configuration file, whose
// letters yield to the former; relative names are taken from startdir. Returns "" or the
// text of the setup error, naming the setting and what is wrong with it. An entry whose
// path is a regular file is a floppy image, and the same letter again adds that drive's
// next image. cwd (DOSCWD), a DOS directory such as "A:\\INST", is where the run starts
// when it is set.
std::string configure(const char *drives, const char *speaker, const char *path,
                      const std::string &startdir, const char *cwd = nullptr);

} // namespace dos::host
