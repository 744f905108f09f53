// The mount lines of a DOSBox configuration file, read the way DOSBox itself reads them: the
// file's lines, its [autoexec] sections, and its mount command's words and options.

#include "mounts.h"
#include "sys.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>

namespace dos::host {

static char lower(char c) {
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

static bool same(const std::string &a, const char *b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0' && lower(a[i]) == lower(b[i]); i++)
        ;
    return i == a.size() && b[i] == '\0';
}

static std::string trim(const std::string &s) {
    const char *blanks = " \t\r\n\f\v";
    size_t from = s.find_first_not_of(blanks);
    if (from == std::string::npos)
        return "";
    return s.substr(from, s.find_last_not_of(blanks) + 1 - from);
}

// The shell's words: blanks (not tabs) separate them; one that begins with a quote runs to
// the next quote, which ends it, and a quote inside any other is an ordinary character.
static std::vector<std::string> words(const std::string &s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == ' ') {
            i++;
        } else if (s[i] == '"') {
            size_t end = s.find('"', i + 1);
            out.push_back(s.substr(i + 1, end == std::string::npos ? end : end - i - 1));
            i = end == std::string::npos ? s.size() : end + 1;
        } else {
            size_t end = s.find(' ', i);
            out.push_back(s.substr(i, end == std::string::npos ? end : end - i));
            i = end == std::string::npos ? s.size() : end;
        }
    }
    return out;
}

// The mount command, by its name, its file name, or either on the shell's own disk Z.
static bool mountcommand(std::string w) {
    if (w.size() > 3 && lower(w[0]) == 'z' && w[1] == ':' && w[2] == '\\')
        w = w.substr(3);
    return same(w, "mount") || same(w, "mount.com");
}

// Takes the first "name value" pair out of args; false when name is not there with a value.
static bool option(std::vector<std::string> &args, const char *name, std::string &value) {
    for (size_t i = 0; i + 1 < args.size(); i++) {
        if (same(args[i], name)) {
            value = args[i + 1];
            args.erase(args.begin() + i, args.begin() + i + 2);
            return true;
        }
    }
    return false;
}

// "~" names the home directory, "~user" that user's; an unknown user's stays as written.
static std::string home(const std::string &dir) {
    if (dir.empty() || dir[0] != '~')
        return dir;
    size_t end = dir.find('/');
    std::string user = dir.substr(1, end == std::string::npos ? end : end - 1);
    std::string rest = end == std::string::npos ? "" : dir.substr(end);
    if (user.empty()) {
        const char *h = std::getenv("HOME");
        return h ? h + rest : dir;
    }
    struct passwd *pw = ::getpwnam(user.c_str());
    return pw && pw->pw_dir ? pw->pw_dir + rest : dir;
}

bool floppysize(long long bytes) {
    for (long long k : {160, 180, 320, 360, 720, 1200, 1440, 2880})
        if (bytes == k * 1024)
            return true;
    return false;
}

// An imgmount line of floppy images: the letter, then the files, with its options taken
// out; any other type (iso, hdd, a file system of none) is no disk here.
static bool imgmountline(std::vector<std::string> args, Mount &out) {
    std::string type, fs = "fat", ignored;
    if (option(args, "-u", ignored))
        return false;
    bool typed = option(args, "-t", type);
    option(args, "-fs", fs);
    option(args, "-size", ignored);
    if ((typed && !same(type, "floppy")) || !same(fs, "fat") || args.size() < 2)
        return false;
    std::string l = args[0];
    if (l.empty() || l.size() > 2 || (l.size() == 2 && l[1] != ':'))
        return false;
    char letter = lower(l[0]);
    if (letter < 'a' || letter > 'z')
        return false;
    out.letter = (char)(letter - 'a' + 'A');
    for (size_t i = 1; i < args.size(); i++)
        if (args[i].empty() || args[i][0] != '-')
            out.images.push_back(home(args[i]));
    out.typed = typed;
    out.readonly = true;
    return !out.images.empty();
}

bool mountline(const std::string &line, Mount &out) {
    std::string s = trim(line);
    if (!s.empty() && s[0] == '@')
        s = s.substr(1); // a batch line that is not echoed
    std::vector<std::string> args = words(s);
    if (!args.empty() && (same(args[0], "imgmount") || same(args[0], "z:\\imgmount"))) {
        out.text = trim(line);
        return imgmountline({args.begin() + 1, args.end()}, out);
    }
    if (args.empty() || !mountcommand(args[0]))
        return false;
    args.erase(args.begin());
    std::string type = "dir", ignored;
    if (option(args, "-u", ignored))
        return false; // an unmount
    option(args, "-t", type);
    option(args, "-size", ignored);
    option(args, "-freesize", ignored);
    if (type != "dir" && type != "floppy" && type != "cdrom")
        return false;
    // What is left: the letter, the directory, then options such as -label that only apply
    // once the directory is known.
    if (args.size() < 2 || args[0].empty() || args[0].size() > 2 ||
        (args[0].size() == 2 && args[0][1] != ':'))
        return false;
    char letter = lower(args[0][0]);
    if (letter < 'a' || letter > 'z')
        return false;
    out.letter = (char)(letter - 'a' + 'A');
    out.dir = home(args[1]);
    std::vector<std::string> after(args.begin() + 2, args.end());
    out.label.clear();
    option(after, "-label", out.label);
    out.readonly = type != "dir";
    out.cdrom = type == "cdrom";
    out.text = trim(line);
    return true;
}

// DOSBox's CD-ROM drives take adjoining letters: one more must come just before the first
// or just after the last of those mounted so far, or DOSBox refuses it.
static bool adjoins(const std::vector<Mount> &mounts, char letter) {
    char low = 0, high = 0;
    for (auto &m : mounts) {
        if (!m.cdrom)
            continue;
        low = !low || m.letter < low ? m.letter : low;
        high = m.letter > high ? m.letter : high;
    }
    return !low || letter == low - 1 || letter == high + 1;
}

// The sections of DOSBox 0.74's configuration.
static bool known(const std::string &section) {
    for (const char *name : {"sdl", "dosbox", "render", "cpu", "mixer", "midi", "sblaster", "gus",
                             "speaker", "joystick", "serial", "dos", "ipx", "autoexec"})
        if (same(section, name))
            return true;
    return false;
}

// The whole of a regular file; false when it cannot be read to its end.
static bool slurp(const std::string &path, std::string &text) {
    int fd;
    while ((fd = sys::open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = sys::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buf[4096];
    for (ssize_t n; ok && (n = sys::read(fd, buf, sizeof buf)) != 0;) {
        if (n > 0)
            text.append(buf, (size_t)n);
        else if (errno != EINTR)
            ok = false;
    }
    sys::close(fd);
    return ok;
}

// Whether an image mount's files are floppy images: given so, or of a floppy's size.
static bool floppies(const Mount &m, const std::string &base) {
    if (m.typed)
        return true;
    for (auto &f : m.images) {
        struct stat st;
        std::string path = !f.empty() && f[0] != '/' ? base + "/" + f : f;
        if (sys::stat(path.c_str(), &st) != 0 || !floppysize(st.st_size))
            return false;
    }
    return true;
}

// A line that changes the drive ("a:") or a directory ("cd \\inst", "cd a:\\inst"), followed
// in dirs (each drive's, DOS-spelled) and drive, its letter.
static void follow(const std::string &line, char &drive, std::string dirs[26]) {
    if (line.size() == 2 && line[1] == ':' && std::isalpha((unsigned char)line[0])) {
        drive = (char)std::toupper((unsigned char)line[0]);
        return;
    }
    std::vector<std::string> args = words(line);
    if (args.empty())
        return;
    std::string path;
    if (args[0].size() > 2 &&
        (same(args[0].substr(0, 3), "cd\\") || same(args[0].substr(0, 3), "cd.")))
        path = args[0].substr(2);
    else if ((same(args[0], "cd") || same(args[0], "chdir")) && args.size() == 2)
        path = args[1];
    else
        return;
    char on = drive;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha((unsigned char)path[0])) {
        on = (char)std::toupper((unsigned char)path[0]);
        path = path.substr(2);
    }
    if (on < 'A' || on > 'Z' || path.empty())
        return;
    std::string &dir = dirs[on - 'A'];
    dir = path[0] == '\\' ? path : (dir.empty() || dir.back() == '\\' ? dir : dir + "\\") + path;
}

std::string readmounts(const std::string &file, const std::string &base, std::vector<Mount> &out,
                       std::string *start) {
    char drive = 0;
    std::string dirs[26];
    std::string text;
    if (!slurp(file[0] == '/' ? file : base + "/" + file, text))
        return file + " cannot be read";
    bool autoexec = false, any = false;
    int number = 0;
    for (size_t from = 0; from <= text.size(); number++) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = trim(text.substr(from, end - from));
        from = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == '%')
            continue; // comments, in every section
        if (line[0] == '[') {
            std::string name = line.substr(1, line.find(']') - 1);
            if (known(name))
                autoexec = same(name, "autoexec");
            continue; // a section DOSBox does not know leaves the lines where they were
        }
        Mount m;
        if (autoexec && mountline(line, m) && (!m.cdrom || adjoins(out, m.letter)) &&
            (m.images.empty() || floppies(m, base))) {
            m.line = number + 1;
            out.push_back(m);
            any = true;
        } else if (autoexec && any) {
            follow(line, drive, dirs);
        }
    }
    if (start && drive) {
        std::string dir = dirs[drive - 'A'];
        *start = std::string(1, drive) + ":" + (dir.empty() || dir[0] != '\\' ? "\\" + dir : dir);
    }
    return any ? "" : file + " has no mount line in [autoexec]";
}

} // namespace dos::host
