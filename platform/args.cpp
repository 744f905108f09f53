// The installer's command line, checked before the settings are read and before anything is
// drawn: the installer takes no arguments, so --help and --version are answered and anything
// else is refused, rather than starting an installation into the current disk.

#include "machine/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char usage[] = "usage: zozorozu [--help | --version]\n";

const char help[] =
    "Installs the AutoLISP package TAVRINK 1 from the distribution directory, the current\n"
    "directory, which holds the package's unpacker zedezur.exe, onto the DOS disk named at\n"
    "its prompt. It takes no arguments. Its DOS platform reads at start:\n"
    "\n"
    "  DOSDRIVES   the disks: L=/host/dir and @DOSBOX.CONF entries separated by ';'\n"
    "              (unset: one disk, C:, whose root is the current directory)\n"
    "  DOSSPEAKER  auto, pcspkr, alsa, alsa:DEVICE, wav:FILE or none (unset: auto)\n"
    "  PATH        where the package's tools are looked for after their own directory\n"
    "\n"
    "Exit status: 0 installed, 1 a step of the installation failed, 2 a setup error, a\n"
    "wrong argument or no answer at the prompt. See zozorozu(1).\n";

// Prints text on standard output and ends the process: 0, or 1 when it could not be written.
[[noreturn]] void answer(const char *text) {
    bool ok = std::fputs(text, stdout) >= 0;
    ok = std::fflush(stdout) == 0 && ok;
    if (!ok)
        std::fputs("zozorozu: standard output cannot be written\n", stderr);
    std::exit(ok ? 0 : 1);
}

// glibc hands the functions of .init_array the command line; this one runs before the
// settings are read (start.cpp, at the default priority).
__attribute__((constructor(101))) void checkargs(int argc, char **argv, char **) {
    if (argc <= 1)
        return;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::string text =
            "zozorozu " ZOZOROZU_VERSION "\nCPU engine: " + dos::machine::enginename() + "\n";
        answer(text.c_str());
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        answer(help);
    }
    // The first argument not taken: a lone --help or --version takes none after it.
    bool answered = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0;
    std::fprintf(stderr, "zozorozu: refused argument '%s'\n%s", argv[answered ? 2 : 1], usage);
    std::exit(2);
}

} // namespace
