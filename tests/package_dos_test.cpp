// The package's DOS build against its host build: the same steps of an installation, run
// once under DOSBox (headless, as a reference DOS) and once on the host, must leave the same
// files and say the same. DOSBox spells names in capitals, so names compare without case.

#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path host_build = PACKAGE_DIR;
const fs::path dos_build = fs::path(PACKAGE_DIR) / "dos";

// The loader file as the installer writes it for disk D: 175 bytes.
const std::string loader = "(defun put-kelm ()(setq put00 \"D:\")\r\n"
                           "(setq put (strcat put00 \"\\\\TAVRINK1\\\\\"))\r\n"
                           "(setq fl (strcat put \"kelm0.bi4\"))\r\n"
                           "(if (not kelm0)(load fl))(kelm0)(setq kelm0 nil)(gc)(princ))";

using fx::upper;

// The entry of dir that DOS would take for name, or name itself when there is none.
fs::path entry(const fs::path &dir, const std::string &name) {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec))
        if (upper(e.path().filename().string()) == upper(name))
            return e.path();
    return dir / name;
}

// One step of the run: a package program in a directory of a disk, or one of the two things
// the installer does between them, copying the loader in and deleting a file.
struct Step {
    char disk;
    const char *dir;     // "" for the disk's root
    const char *program; // an unpacker on C (below), "vizav", "zovo_d", "loader" or "del"
    std::vector<std::string> args;
    int status; // the exit status both builds must give, -1 for the steps that are no program
};

// The unpackers on C, each build's own: as built, without its payload, with a byte of its
// payload changed, with its payload cut short.
const std::vector<std::string> unpackers = {"zedezur", "stub", "flipped", "cut"};

const std::vector<Step> steps = {
    // An installation as the installer does it.
    {'D', "", "zedezur", {"-ghr", "-y"}, 0},
    {'D', "TAVRINK1", "loader", {}, -1},
    {'D', "TAVRINK1", "vizav", {"-e", "put-kelm.lsp"}, 0},
    {'D', "TAVRINK1", "zovo_d", {"put-kelm.bi4", "30", "12", "97"}, 0},
    // Again without -y: every file is kept and listed under the name it already has.
    {'D', "", "zedezur", {"-ghr"}, 0},
    // Into the current directory, then the compiler and the post-processor on their own.
    {'E', "", "zedezur", {"-y"}, 0},
    {'E', "", "vizav", {"-e", "mixed.lsp"}, 0},
    {'E', "", "vizav", {"-e", "open.lsp"}, 1},
    {'E', "", "vizav", {"-e", "extra.lsp"}, 1},
    {'E', "", "vizav", {"-e", "string.lsp"}, 1},
    {'E', "", "vizav", {"-e", "none.lsp"}, 1},
    {'E', "", "vizav", {"-e", "mixed.BI4"}, 1},
    {'E', "", "vizav", {"-e"}, 1},
    {'E', "", "zovo_d", {"kelm0.bi4", "31", "4", "97"}, 1},
    {'E', "", "zovo_d", {"kelm0.bi4", "29", "2", "97"}, 1},
    {'E', "", "zovo_d", {"readme.txt", "1", "1", "97"}, 1},
    {'E', "", "zovo_d", {"mixed.bi4", "29", "2", "96"}, 0},
    {'E', "", "del", {"vizav.mid"}, -1},
    {'E', "", "vizav", {"-e", "extra.lsp"}, 1},
    // Unpackers that must write nothing.
    {'F', "", "stub", {"-ghr", "-y"}, 1},
    {'F', "", "flipped", {"-ghr", "-y"}, 1},
    {'F', "", "cut", {"-y"}, 1},
    {'F', "", "zedezur", {"-ghr", "-x"}, 1},
};

// Sources for the compiler on E: one with most of what it must get right, and three that
// it must refuse.
const std::map<std::string, std::string> sources = {
    {"mixed.lsp", ";;; head\r\n(DEFUN Mixed (/ a)\t(setq a \"x \\\"q\\\"  y\xff\")\r\n"
                  "  (princ 'a) ; tail\n  (list 1.5 -2 \"\x7f\x9e\" sym\x80"
                  "bol  \"s\"\"t\"))\n"},
    {"open.lsp", "(princ)\n(defun b ()\n(princ)"},
    {"extra.lsp", "(princ))\n"},
    {"string.lsp", "(princ\n\"b)"},
};

struct Outcome {
    std::vector<int> status; // per step
    std::vector<std::string> out;
};

// Disks D and E (host d/, e/) and the distribution directory C (host c/) for one build.
class Disks {
  public:
    fx::Tree tree;

    // The disks for the build in dir, whose unpacker is named zedezur and stub.
    Disks(const fs::path &build, const std::string &zedezur, const std::string &stub) {
        for (const char *d : {"c", "d", "e", "f"})
            tree.mkdir(d);
        tree.write("c/put-kelm.lsp", loader);
        for (const auto &s : sources)
            tree.write("e/" + s.first, s.second);
        std::string packed = fx::Tree::slurp((build / zedezur).string());
        std::string flipped = packed;
        flipped[flipped.size() - 20] ^= 0x55; // in the last file's data, before the trailer
        std::string cut = packed.substr(0, packed.size() - 116) + packed.substr(packed.size() - 16);
        tree.write("c/zedezur.exe", packed, 0755);
        tree.write("c/stub.exe", fx::Tree::slurp((build / stub).string()), 0755);
        tree.write("c/flipped.exe", flipped, 0755);
        tree.write("c/cut.exe", cut, 0755);
    }

    fs::path disk(char letter) const {
        return fs::path(tree.dir) / std::string(1, static_cast<char>(std::tolower(letter)));
    }

    // Every file and directory under the disks, by path in capitals: its contents, or "<dir>".
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (char letter : {'D', 'E', 'F'})
            for (const auto &e : fs::recursive_directory_iterator(disk(letter))) {
                std::string rel = upper(std::string(1, letter) + ":/" +
                                        fs::relative(e.path(), disk(letter)).string());
                all[rel] = e.is_directory() ? "<dir>" : fx::Tree::slurp(e.path().string());
            }
        return all;
    }
};

// The steps on the host build: its unpacker, and the tools it unpacked.
Outcome on_host(Disks &run) {
    Outcome o;
    for (const Step &s : steps) {
        fs::path dir = run.disk(s.disk);
        if (*s.dir)
            dir = entry(dir, s.dir);
        std::string program = s.program;
        fx::Child c; // status -1 for the steps that are no program
        if (program == "loader") {
            fs::copy_file(fs::path(run.tree.dir) / "c/put-kelm.lsp", dir / "put-kelm.lsp");
        } else if (program == "del") {
            fs::remove(entry(dir, s.args[0]));
        } else {
            bool unpacker = std::count(unpackers.begin(), unpackers.end(), program) > 0;
            std::vector<std::string> argv = {unpacker ? run.tree.at("c/" + program + ".exe")
                                                      : entry(dir, program + ".exe").string()};
            argv.insert(argv.end(), s.args.begin(), s.args.end());
            c = fx::spawn(argv, dir.string());
        }
        o.status.push_back(c.status);
        o.out.push_back(c.out);
    }
    return o;
}

// The steps under DOSBox: one batch file that records each program's errorlevel, as its
// IF ERRORLEVEL lines allow, and its output in C:\OUTn.TXT.
Outcome under_dosbox(Disks &run) {
    std::string batch;
    for (std::size_t i = 0; i < steps.size(); i++) {
        const Step &s = steps[i];
        std::string n = std::to_string(i);
        batch += std::string(1, s.disk) + ":\r\ncd \\" + s.dir + "\r\n";
        std::string program = s.program;
        if (program == "loader") {
            batch += "copy c:\\put-kelm.lsp put-kelm.lsp\r\n";
            continue;
        }
        if (program == "del") {
            batch += "del " + s.args[0] + "\r\n";
            continue;
        }
        bool unpacker = std::count(unpackers.begin(), unpackers.end(), program) > 0;
        std::string line = unpacker ? "c:\\" + program + ".exe" : program;
        for (const std::string &a : s.args)
            line += " " + a;
        batch += line + " > c:\\out" + n + ".txt\r\n";
        batch += "if errorlevel 1 echo " + n + " 1 >> c:\\status.txt\r\n";
        batch += "if not errorlevel 1 echo " + n + " 0 >> c:\\status.txt\r\n";
    }
    run.tree.write("c/run.bat", batch);
    std::string conf = "[sdl]\noutput=surface\n[autoexec]\n";
    for (char letter : {'c', 'd', 'e', 'f'})
        conf += std::string("mount ") + letter + " \"" + run.tree.dir + "/" + letter + "\"\n";
    conf += "c:\ncall run.bat\nexit\n";
    run.tree.write("dosbox.conf", conf);
    // The limit only keeps a broken run from hanging the suite.
    fx::Child c = fx::spawn(
        {"timeout", "-k", "10", "120", DOSBOX, "-conf", run.tree.at("dosbox.conf")}, run.tree.dir,
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + run.tree.dir});
    run.tree.write("dosbox.log", c.out + c.err);

    // The files DOSBox made on C, and its settings under HOME, are no part of the disks.
    std::map<std::size_t, int> status;
    std::string lines = fx::Tree::slurp(entry(run.disk('C'), "status.txt").string());
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t step = std::stoul(lines.substr(at));
        at = lines.find(' ', at) + 1;
        status[step] = std::stoi(lines.substr(at));
        at = lines.find('\n', at) + 1;
    }
    Outcome o;
    for (std::size_t i = 0; i < steps.size(); i++) {
        bool program = steps[i].status >= 0;
        o.status.push_back(program && status.count(i) ? status[i] : -1);
        o.out.push_back(
            program ? fx::Tree::slurp(entry(run.disk('C'), "out" + std::to_string(i) + ".txt"))
                    : "");
    }
    return o;
}

TEST(PackageDosBuild, InstallsUnderDosboxAsTheHostBuildDoes) {
    Disks host(host_build, "zedezur.exe", "zedezur_stub");
    Disks dos(dos_build, "zedezur.exe", "zedezur_stub.com");
    Outcome h = on_host(host);
    Outcome d = under_dosbox(dos);
    ASSERT_NE(d.status[0], -1) << "DOSBox ran no step: " << dos.tree.read("dosbox.log");
    for (std::size_t i = 0; i < steps.size(); i++) {
        if (steps[i].status < 0)
            continue;
        SCOPED_TRACE("step " + std::to_string(i) + ": " + steps[i].program);
        EXPECT_EQ(h.status[i], steps[i].status) << h.out[i];
        EXPECT_EQ(d.status[i], steps[i].status) << d.out[i];
        EXPECT_EQ(fx::folded(d.out[i]), fx::folded(h.out[i]));
    }
    EXPECT_NE(h.out[4].find("kept, it is already there"), std::string::npos) << h.out[4];
    EXPECT_NE(h.out[6].find("compiled into mixed.bi4"), std::string::npos) << h.out[6];

    std::map<std::string, std::string> hf = host.files(), df = dos.files();
    ASSERT_EQ(fx::keys(df), fx::keys(hf));
    for (const std::string &name : fx::keys(hf)) {
        SCOPED_TRACE(name);
        std::string base = fs::path(name).filename().string();
        if (base == "VIZAV.EXE" || base == "ZOVO_D.EXE") {
            // Each build unpacks its own programs.
            std::string lower = base == "VIZAV.EXE" ? "vizav.exe" : "zovo_d.exe";
            EXPECT_EQ(df[name], fx::Tree::slurp((dos_build / lower).string()));
            EXPECT_EQ(hf[name],
                      fx::Tree::slurp((host_build / lower.substr(0, lower.size() - 4)).string()));
        } else {
            EXPECT_EQ(df[name], hf[name]);
        }
    }
    // What the installation is for: the compiled, stamped loader, and the stamps of E's steps.
    std::string bi4 = hf["D:/TAVRINK1/PUT-KELM.BI4"];
    ASSERT_GT(bi4.size(), 32u);
    EXPECT_EQ(bi4.substr(8, 3), std::string("\x1e\x0c\x61"));
    EXPECT_EQ(hf["E:/MIXED.BI4"].substr(8, 3), std::string("\x1d\x02\x60"));
    EXPECT_EQ(hf["E:/KELM0.BI4"], fx::Tree::slurp((host_build / "kelm0.bi4").string()));
    for (const char *refused : {"E:/OPEN.BI4", "E:/EXTRA.BI4", "E:/STRING.BI4", "E:/VIZAV.MID"})
        EXPECT_EQ(hf.count(refused), 0u) << refused;
    for (const auto &f : hf)
        EXPECT_NE(f.first.substr(0, 2), "F:") << f.first;
}

} // namespace
