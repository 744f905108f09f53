// A real terminal for the tests: a pseudo-terminal whose output a terminal emulator
// (libvterm) reads back cell by cell.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace term {

// One cell as the emulator shows it. Colours are the 16 SGR colour indexes, -1 the default.
struct Cell {
    std::string text; // UTF-8; " " for a blank
    int fg = -1;
    int bg = -1;
    bool blink = false;
};

// The SGR colour index that a DOS colour is shown in (DOS blue is SGR blue, and so on).
int sgr(int doscolour);

// The characters of a UTF-8 text, one a cell.
std::vector<std::string> cells(const std::string &text);

// An emulated terminal screen, 1-based column first.
class Screen {
  public:
    Screen(int cols, int rows);
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    void feed(const std::string &bytes);
    void resize(int cols, int rows);
    Cell cell(int col, int row) const;
    std::string text(int row) const; // the row's characters, trailing blanks dropped
    int col() const;                 // the cursor
    int row() const;
    int cols, rows;

  private:
    VTerm *vt;
    VTermScreen *screen;
};

// A program in a pseudo-terminal of its own: the session leader, with the terminal as its
// controlling terminal and its standard input, output and error.
class Session {
  public:
    Session(const std::string &program, const std::string &cwd, const std::vector<std::string> &env,
            int cols = 80, int rows = 25, const std::vector<std::string> &args = {});
    // The same with arguments (argv[0] the program) and standard input a pipe that holds
    // input and then ends; output and error stay on the terminal.
    Session(const std::vector<std::string> &argv, const std::string &cwd,
            const std::vector<std::string> &env, const std::string &input, int cols = 80,
            int rows = 25);
    ~Session(); // kills a program still running
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void type(const std::string &keys);
    // The terminal gets a new size, as when its window is resized: the screen at once, the
    // program through SIGWINCH.
    void resize(int cols, int rows);
    void signal(int sig);
    // Feeds output into the screen byte by byte until done holds (so that it holds at the
    // first moment it can), the output ends or 10 s pass. Returns whether done held.
    bool until(const std::function<bool(const Screen &)> &done);
    // Feeds the output read so far into the screen.
    void caughtup();
    // Reads the output to its end and reaps the program. Returns its wait status.
    int finish();

    int terminal() const {
        return master;
    } // the pseudo-terminal's master side
    int leader() const {
        return pid;
    } // the program started, the leader of the session

    Screen screen;
    std::string output; // every byte the program wrote, fed or not

  private:
    void start(const std::vector<std::string> &argv, const std::string &cwd,
               const std::vector<std::string> &env, int in);
    bool more(); // reads what the program wrote next; false at the end or after 10 s
    int master = -1;
    int pid = -1;
    size_t fed = 0; // bytes of output in the screen
};

} // namespace term
