// The installer's standard input as keys (internal to the platform): what the DOS machine's
// keyboard services read, and what the installer's own line input reads. On a terminal the
// keys come without echo and one at a time; from a pipe or file they are its bytes.
#pragma once

namespace dos::host {

enum { nokey = -2, endofinput = -1 };

// The next key's byte (0-255) without echo. wait: block until one comes; otherwise nokey
// when none is waiting. endofinput at the end of the input (or a read error), for good.
// Every reader of standard input takes its bytes from here, so none is lost between them.
int readkey(bool wait);

// Up to n keys: waits for the first, then takes those that are there without waiting. 0 at
// the end of the input.
int readkeys(char *buf, int n);

// Waits until a byte is there to take or the input has ended, 100 ms at the most so that
// its caller looks at its signals' flags again; a signal ends the wait early. False when
// standard input cannot be waited for.
bool keyswait();

// Whether standard input is a terminal.
bool keyboardterminal();

// Whether the terminal gives its keys one by one without echo right now.
bool keysheld();

// The key that ends the input on an empty line: the terminal's own end-of-file character
// (Ctrl-D unless it was set otherwise), -1 when there is none.
int endkey();

// Standard input read as DOS reads its console, at most n bytes; 0 at the end of the input.
// While the keys are held: what is left of the line last typed, else a new line, read with
// DOS's line editing (backspace erases, Esc starts the line again, Enter ends it and is
// given as CR LF) and echoed at the console's cursor in the working attribute. Otherwise
// the bytes as they come. cin reads through this, and so can any other reader of the console.
int conread(char *buf, int n);

// Key-by-key input without echo, from the start of a DOS program to its end; the terminal's
// own mode comes back at the end of the scope and on every way the process ends.
class Keys {
  public:
    Keys();
    ~Keys();
    Keys(const Keys &) = delete;
    Keys &operator=(const Keys &) = delete;
};

// Key-by-key input without echo from now to the end of the process, so that keys typed
// ahead wait unseen until they are read.
void holdkeys();

// The terminal in the mode it had at start while a host program runs in it (that program
// does its own line input), then back.
class Lent {
  public:
    Lent();
    ~Lent();
    Lent(const Lent &) = delete;
    Lent &operator=(const Lent &) = delete;
};

// Whether a Lent is alive: the terminal belongs to a host program meanwhile.
bool terminallent();

// Around a suspend: the terminal's own mode before the process stops (unless the terminal
// is another process group's already), and the platform's again after it continues. A
// change of mode meanwhile takes effect at the continue.
void keysstop();
void keyscontinue();

// The end of a suspend, end() in the mode's turn: a change of mode put off meanwhile (a host
// program that ended) takes effect now, and none after it is put off.
void keysover(void (*end)());

} // namespace dos::host
