// Files that DOS programs wrote (internal to the platform): nothing a DOS program writes may
// become a host program. DOS has no execute bit to keep, so a file it creates, opens for
// writing or cuts loses its execute bits; where the file system cannot keep that (a vfat disk
// shows every file as executable), the file is remembered for the rest of the run.
#pragma once

#include <string>
#include <sys/stat.h>

namespace dos::host {

// Clears the execute bits of the file open on fd, which a DOS program is given to write.
void sterile(int fd);
// The same for the file at host, which a DOS program renamed: a name it gives a file is as
// good as contents it writes.
void sterile(const std::string &host);

// Whether the file st describes was written by a DOS program and still has an execute bit.
bool dosmade(const struct stat &st);

} // namespace dos::host
