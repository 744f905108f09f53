// The PC speaker of Linux: the pcspkr input device, which takes a tone in Hz. Where that
// device exists but may not be opened, the console's KIOCSOUND reaches it as well, on a
// Linux virtual console that is our own terminal; it takes the timer's divisor.

#include "sound/speaker.h"
#include "sys.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dos::host {

namespace {

const char device[] = "/dev/input/by-path/platform-pcspkr-event-spkr";

int eventfd = -1;   // the input device, or -1
int consolefd = -1; // the virtual console, or -1

void sendtone(unsigned hz, unsigned divisor) {
    if (eventfd >= 0) {
        input_event e{};
        e.type = EV_SND;
        e.code = SND_TONE;
        e.value = (int)hz;
        (void)!sys::write(eventfd, &e, sizeof e);
    } else if (consolefd >= 0) {
        sys::ioctl(consolefd, KIOCSOUND, (unsigned long)divisor);
    }
}

class Speaker final : public Output {
  public:
    void play(const Tone &t) override {
        sendtone(t.hz, t.divisor);
    }
    // A tone on the PC speaker would outlast the process.
    void end(bool) override {
        sendtone(0, 0);
    }
};

// The controlling terminal when it is a virtual console that lets us sound.
int virtualconsole() {
    int fd = sys::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && sys::ioctl(fd, KIOCSOUND, 0UL) != 0) {
        sys::close(fd);
        fd = -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<Output> openpcspeaker() {
    if (sys::access(device, F_OK) != 0)
        return nullptr;
    eventfd = sys::open(device, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (eventfd < 0)
        consolefd = virtualconsole();
    if (eventfd < 0 && consolefd < 0)
        return nullptr;
    return std::make_unique<Speaker>();
}

} // namespace dos::host
