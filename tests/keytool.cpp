// Standard input through the platform's keyboard, for the keyboard tests: keytool MODE [N],
// or the same words in the environment's KEYTOOL (for a terminal session, which passes none).
//   keys N   N keys, waiting for each, inside Keys; their bytes in hex, then "end" at the end
//   mixed N  one character through cin, then N keys; the character and the keys in hex
//   peek     inside Keys, a look without waiting ("none" when no key waits), then one key, waiting
//   hold     Keys until a signal ends the process
//   frame    the console held (a frame) until a byte comes on the FIFO KEYTOOL_GATE names;
//            once no suspend is under way, "done"
//   lend     the console up (the keys held, a watcher for the suspend), "ready", then a host
//            child (sleep) started as the installer starts one, until it ends; then "back"
//            and one key, waiting. With KEYTOOL_GATE, meanwhile: once a byte comes on that
//            FIFO and no suspend is under way, "over"
//   line     on a blue screen, one line of the console's line input; at row 20 its length
//            and bytes in hex
// Each line of output is flushed as it is written, so that a test can wait for it.

#include "dos.h"
#include "files/disks.h"
#include "process/program.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/watch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

void key(int k) {
    if (k == dos::host::endofinput)
        std::printf("end\n");
    else if (k == dos::host::nokey)
        std::printf("none\n");
    else
        std::printf("%02x\n", k);
    std::fflush(stdout);
}

// Waits for a byte on gate, then for the suspend under way, if any, to be over.
void sayover(int gate) {
    char c;
    while (::read(gate, &c, 1) < 0 && errno == EINTR) {
    }
    dos::host::awaitsuspend();
    std::printf("over\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    char words[64] = "";
    if (argc > 1)
        std::snprintf(words, sizeof words, "%s %s", argv[1], argc > 2 ? argv[2] : "0");
    else if (const char *env = std::getenv("KEYTOOL"))
        std::snprintf(words, sizeof words, "%s", env);
    char mode[16] = "";
    int n = 0;
    std::sscanf(words, "%15s %d", mode, &n);
    if (!std::strcmp(mode, "keys")) {
        dos::host::Keys keys;
        std::printf("ready\n");
        std::fflush(stdout);
        for (int i = 0; i < n; i++)
            key(dos::host::readkey(true));
    } else if (!std::strcmp(mode, "mixed")) {
        char c;
        dos::cin.get(c);
        key((unsigned char)c);
        for (int i = 0; i < n; i++)
            key(dos::host::readkey(true));
    } else if (!std::strcmp(mode, "peek")) {
        dos::host::Keys keys;
        key(dos::host::readkey(false));
        key(dos::host::readkey(true));
    } else if (!std::strcmp(mode, "line")) {
        dos::textcolor(14);
        dos::textbackground(1);
        dos::clrscr();
        char line[256];
        int len = 0, got;
        while ((got = dos::host::conread(line + len, (int)sizeof line - len)) > 0 &&
               line[len + got - 1] != '\n')
            len += got;
        len += got;
        char hex[64];
        int at = std::snprintf(hex, sizeof hex, "len %d:", len);
        for (int i = 0; i < len && i < 8; i++)
            at += std::snprintf(hex + at, sizeof hex - at, " %02x", (unsigned char)line[i]);
        dos::gotoxy(1, 20);
        dos::cprintf("%s", hex);
    } else if (!std::strcmp(mode, "hold")) {
        dos::host::Keys keys;
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    } else if (!std::strcmp(mode, "frame")) {
        {
            // Read and write, so that the open waits for no writer: the test's byte comes by
            // this gate, as a key read inside the frame would wait for the suspend it holds up.
            int gate = ::open(std::getenv("KEYTOOL_GATE"), O_RDWR);
            dos::host::Conframe frame; // a suspend waits for the console meanwhile
            std::printf("ready\n");
            std::fflush(stdout);
            char c;
            while (gate >= 0 && ::read(gate, &c, 1) < 0 && errno == EINTR) {
            }
        }
        dos::host::awaitsuspend();
        std::printf("done\n");
    } else if (!std::strcmp(mode, "lend")) {
        dos::clrscr();
        if (const char *gate = std::getenv("KEYTOOL_GATE"))
            std::thread(sayover, ::open(gate, O_RDWR)).detach();
        std::printf("ready\n");
        std::fflush(stdout);
        // The child starts in the current directory: C:\ here, the host's root.
        dos::host::Disks &d = dos::host::disks();
        d.current = 2;
        d.disk[2].present = true;
        d.disk[2].root = "/";
        dos::host::runhost({"C:\\BIN\\SLEEP", "/bin/sleep"}, {"sleep", "30", nullptr});
        std::printf("back\n");
        std::fflush(stdout);
        key(dos::host::readkey(true));
    } else {
        return 2;
    }
    return 0;
}
