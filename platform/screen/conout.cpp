// Teletype output at the console until the screen's own lands: printable bytes through the
// console's text output; CR, LF and TAB by the column it has reached since the last line end
// (the work screen starts at the top left, where tool output begins).

#include "dos.h"
#include "screen/console.h"

#include <string>

namespace dos::host {

namespace {

int column = 1;

void flush(std::string &run) {
    if (!run.empty())
        dos::cprintf("%s", run.c_str());
    column = (column - 1 + (int)run.size()) % 80 + 1;
    run.clear();
}

} // namespace

void conout(const char *bytes, int n) {
    std::string run;
    for (int i = 0; i < n; i++) {
        unsigned char b = (unsigned char)bytes[i];
        if (b == '\n') {
            flush(run);
            run.assign(81 - column, ' ');
            flush(run);
        } else if (b == '\t') {
            run.append(8 - (column - 1 + run.size()) % 8, ' ');
        } else if (b >= ' ' || b == 0) {
            run += b ? (char)b : ' ';
        } else if (b != '\r') {
            run += '?';
        }
    }
    flush(run);
}

} // namespace dos::host
