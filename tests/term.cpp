/*
 * Runs a program in a pseudo-terminal and replays what it writes into a libvterm screen that can
 * be queried by cell. A Session starts the child on construction, and its reads append to output
 * while fed marks how much of that the screen has taken in. The two advance separately, so output
 * can be held in memory yet not be visible in the screen. Call until or caughtup before looking at
 * cells, and finish last, since it gives up the pid.
 */
#include "term.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

namespace term {

int sgr(int doscolour) {
    // Swaps bits 0 and 2 of the colour and keeps the brightness bit 8: DOS 1 gives 4, and DOS 12
    // gives order[4] + 8 = 9. Higher bits are dropped.
    static const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[doscolour & 7] + (doscolour & 8);
}

std::vector<std::string> cells(const std::string &text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        // The lead byte alone decides the length: 0x41 takes one byte, 0xC3 two, 0xE2 three.
        size_t n = (unsigned char)text[i] < 0x80 ? 1 : (unsigned char)text[i] < 0xE0 ? 2 : 3;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// ---- Screen --------------------------------------------------------------------------------

Screen::Screen(int c, int r) : cols(c), rows(r), vt(vterm_new(r, c)) {
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
}

Screen::~Screen() {
    // This frees the screen as well, which libvterm ties to the terminal.
    vterm_free(vt);
}

void Screen::feed(const std::string &bytes) {
    vterm_input_write(vt, bytes.data(), bytes.size());
}

void Screen::resize(int c, int r) {
    cols = c;
    rows = r;
    vterm_set_size(vt, r, c);
}

// Appends one code point: U+00E9 becomes C3 A9, and U+2588 becomes E2 96 88.
static void utf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | c >> 6);
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xE0 | c >> 12);
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

static int index(const VTermColor &c, bool dflt) {
    // A direct RGB colour also gives -1, so -1 alone does not prove the default.
    return dflt || !VTERM_COLOR_IS_INDEXED(&c) ? -1 : c.indexed.idx;
}

Cell Screen::cell(int col, int row) const {
    VTermScreenCell c;
    // VTermPos is zero-based with the row first, hence the swap and the subtractions.
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c);
    Cell out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; i++)
        utf8(out.text, c.chars[i]);
    if (out.text.empty())
        out.text = " ";
    out.fg = index(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
    out.bg = index(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
    out.blink = c.attrs.blink;
    return out;
}

std::string Screen::text(int row) const {
    std::string out;
    for (int col = 1; col <= cols; col++)
        out += cell(col, row).text;
    // For an all-blank row the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    return out.erase(out.find_last_not_of(' ') + 1);
}

int Screen::col() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    return pos.col + 1;
}

int Screen::row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    return pos.row + 1;
}

// ---- Session -------------------------------------------------------------------------------

Session::Session(const std::string &program, const std::string &cwd,
                 const std::vector<std::string> &env, int cols, int rows,
                 const std::vector<std::string> &args)
    : screen(cols, rows) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    start(argv, cwd, env, -1);
}

Session::Session(const std::vector<std::string> &argv, const std::string &cwd,
                 const std::vector<std::string> &env, const std::string &input, int cols, int rows)
    : screen(cols, rows) {
    // The write end is closed before the fork, so the child inherits no copy of it and sees its
    // input end after these bytes.
    int p[2];
    if (::pipe(p) != 0)
        throw std::runtime_error("pipe failed");
    // Written whole before the start: the pipe holds far more than a test's input.
    bool whole = ::write(p[1], input.data(), input.size()) == (ssize_t)input.size();
    ::close(p[1]);
    if (!whole) {
        ::close(p[0]);
        throw std::runtime_error("input does not fit the pipe");
    }
    start(argv, cwd, env, p[0]);
    ::close(p[0]);
}

// Starts argv[0] in a pseudo-terminal of screen's size; in, when not -1, becomes its input.
void Session::start(const std::vector<std::string> &args, const std::string &cwd,
                    const std::vector<std::string> &env, int in) {
    // The arrays only borrow the strings' storage, and execve needs each closed by a null pointer.
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    winsize ws{};
    ws.ws_col = (unsigned short)screen.cols;
    ws.ws_row = (unsigned short)screen.rows;
    // Passing the size here means the program finds it already set at its first query.
    pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        // This has to follow forkpty, which has just put the terminal on descriptor 0.
        if (in != -1 && (::dup2(in, 0) != 0 || ::close(in) != 0))
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

Session::~Session() {
    // After finish pid is -1, and kill with -1 would signal every process it is permitted to.
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(master);
}

void Session::type(const std::string &keys) {
    (void)!::write(master, keys.data(), keys.size());
}

void Session::resize(int cols, int rows) {
    screen.feed(output.substr(fed)); // what came before belongs to the old size
    fed = output.size();
    screen.resize(cols, rows);
    winsize ws{};
    ws.ws_col = (unsigned short)cols;
    ws.ws_row = (unsigned short)rows;
    ::ioctl(master, TIOCSWINSZ, &ws);
}

void Session::signal(int sig) {
    ::kill(pid, sig);
}

bool Session::more() {
    pollfd p{master, POLLIN, 0};
    // A timeout and a failed poll both count as the end. The 10 s start anew with each call, so a
    // program that keeps writing can hold a caller longer.
    if (::poll(&p, 1, 10000) <= 0)
        return false;
    char buf[4096];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0)
        return false; // EIO once the program and its children have closed the terminal
    output.append(buf, n);
    return true;
}

bool Session::until(const std::function<bool(const Screen &)> &done) {
    for (;;) {
        // The test comes before each byte, and fed stays put on success, so the next call resumes
        // at the first byte not yet shown.
        for (; fed < output.size(); fed++) {
            if (done(screen))
                return true;
            screen.feed(output.substr(fed, 1));
        }
        // Checks the effect of the last byte before waiting, or a state already reached could cost
        // a 10 s wait.
        if (done(screen))
            return true;
        if (!more())
            return false;
    }
}

void Session::caughtup() {
    screen.feed(output.substr(fed));
    fed = output.size();
}

int Session::finish() {
    // Draining comes before the wait, since a program blocked on a full terminal would never exit.
    while (more()) {
    }
    screen.feed(output.substr(fed));
    fed = output.size();
    int ws = 0;
    if (::waitpid(pid, &ws, WNOHANG) == 0) { // still running, its terminal silent for 10 s
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &ws, 0);
    }
    // The child is reaped, so its number may be reused; this keeps the destructor from killing a
    // stranger.
    pid = -1;
    return ws;
}

} // namespace term
