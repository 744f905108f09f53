// The DOS services the installer is written against, provided on a Linux host.
//
// Everything lives in namespace dos: several names (remove, getcwd, chdir, perror) are also
// the host C library's, and the installer must never reach those by accident.
#pragma once

namespace dos {

// ---- Errors --------------------------------------------------------------------------------

// DOS's errno: the error number left by the last failing operation of this layer. (The name
// errno itself is the host C library's macro.)
extern int errnum;

// Error numbers of the DOS runtime's table.
enum {
    enoent = 2,   // No such file or directory
    emfile = 4,   // Too many open files
    eacces = 5,   // Permission denied
    enomem = 8,   // Not enough memory
    einval = 19,  // Invalid argument
    e2big = 20,   // Arg list too big
    enoexec = 21, // Exec format error
    exdev = 22,   // Cross-device link
    efbig = 27,   // File too large
    enospc = 28,  // No space left on device
    erange = 34,  // Result too large
};

extern const char *const sys_errlist[];
extern const int sys_nerr; // 37

// The message of error number n: its table row, or "Unknown error".
const char *errtext(int n);

// Writes "s: message of errnum" and a line end to the unbuffered standard error stream.
void perror(const char *s);

// ---- Disks and directories -----------------------------------------------------------------

// Longest DOS path this layer hands out, without its NUL.
constexpr int maxpath = 255;

// The full DOS path of the current directory of the current disk ("C:\INST"), or nullptr
// with errnum set when it cannot be read or does not fit len bytes with its NUL.
char *getcwd(char *buf, int len);

int getdisk(); // the current disk: 0 for A, 1 for B, ...
// Makes drive current if it exists. Returns the number of drive letters up to the last disk
// (26 when Z: is one), not the number of disks.
int setdisk(int drive);
int chdir(const char *path);
int remove(const char *path); // 0, or -1 with errnum set (2 absent, 5 read-only)

// ---- Program start -------------------------------------------------------------------------

constexpr int P_WAIT = 0;

// Looks path up (its own directory, then PATH for a bare name; NAME, NAME.COM, NAME.EXE),
// starts it with arg0 and the further arguments up to a nullptr, and waits for its end.
// Returns the exit status (code in the low byte, how it ended in the next), or -1 with
// errnum set when nothing could be started.
int spawnlp(int mode, const char *path, const char *arg0, ...);

// Why the last program spawnlp ran ended abnormally (termination type 2): one line without
// its end, such as "invalid opcode"; "" when it did not.
const char *endreason();

// ---- Standard input ------------------------------------------------------------------------

// Standard input in DOS text mode: CR bytes dropped, Ctrl-Z ends the input.
class istream {
  public:
    // The next character; at end of input 0xFF, with the stream failed and at its end.
    istream &get(char &c);
    bool eof() const {
        return ended;
    }
    bool fail() const {
        return ended;
    }

  private:
    bool ended = false;
};

extern istream cin;

// ---- File output ---------------------------------------------------------------------------

// An output file in DOS text mode: each LF stored as CR LF. Opening creates the file or cuts
// it to zero; a read-only file is not opened. A failed stream ignores all later output, and
// errnum tells why it failed.
class ofstream {
  public:
    explicit ofstream(const char *path);
    ~ofstream();
    ofstream(const ofstream &) = delete;
    ofstream &operator=(const ofstream &) = delete;

    ofstream &write(const char *s, int n);
    ofstream &operator<<(char c);
    ofstream &operator<<(const char *s);
    ofstream &operator<<(ofstream &(*manip)(ofstream &)) {
        return manip(*this);
    }
    ofstream &flush();
    void close();
    bool fail() const {
        return failed;
    }

  private:
    void put(char c);

    int fd = -1;
    bool failed = false;
    int held = 0;
    char buf[512];
};

// A line feed, then a flush.
ofstream &endl(ofstream &s);

// ---- Text console --------------------------------------------------------------------------

void textcolor(int colour);      // working attribute = (attr & 0x70) | (colour & 0x8F)
void textbackground(int colour); // working attribute = (attr & 0x8F) | ((colour & 7) << 4)
void clrscr();
void clreol();
void gotoxy(int x, int y); // 1-based, column first; outside the screen: ignored
int cprintf(const char *format, ...);

// ---- Speaker and clock ---------------------------------------------------------------------

void sound(unsigned frequency);
void nosound();
void delay(unsigned milliseconds);

} // namespace dos
