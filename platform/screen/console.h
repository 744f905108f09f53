// The text console (internal to the platform and its tests).
#pragma once

namespace dos::host {

// Renders the console from now on onto fd, a terminal of cols x rows whose character set is
// codeset. Without this the console finds its terminal itself at its first operation.
void attachconsole(int fd, int cols, int rows, const char *codeset);

} // namespace dos::host
