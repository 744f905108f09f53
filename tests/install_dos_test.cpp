// The package's DOS build, whose programs run on the platform's DOS machine, against its host
// build: the built installer installs alike with both (the same files in TAVRINK1, the same
// loader and compiled bytes, the same error lines for the same faults), and each program,
// started as the installer starts it (dosrun), ends and fails alike.

#include "fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using fx::upper;

struct Installation {
    int status = -1;
    std::string err, out;
    std::map<std::string, std::string> disk_d; // path in capitals: contents, or "<dir>"
};

// Disk C with C:\INST holding the unpacker of one build, disk D prepared by setup; the
// installer answered with d.
Installation install(const std::string &unpacker, const std::function<void(fx::Tree &)> &setup) {
    fx::Tree t;
    t.write("c/INST/zedezur.exe", fx::Tree::slurp(unpacker), 0755);
    t.mkdir("d");
    setup(t);
    fx::Result r = fx::run(
        t.at("c/INST"), "d\n",
        {"DOSDRIVES=C=" + t.at("c") + ";D=" + t.at("d"), "DOSSPEAKER=none", "PATH=/usr/bin:/bin"});
    Installation in;
    in.status = r.status;
    in.err = r.err;
    in.out = r.out;
    fs::path d = t.at("d");
    for (const auto &e : fs::recursive_directory_iterator(d))
        in.disk_d[upper(fs::relative(e.path(), d).string())] =
            e.is_directory() ? "<dir>" : fx::Tree::slurp(e.path().string());
    return in;
}

// Text with each LF after a CR, as a DOS program writes its lines.
std::string crlf(const std::string &text) {
    std::string out;
    for (char ch : text)
        out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
}

// A disk D whose TAVRINK1 holds what a case puts there beforehand.
void nothing(fx::Tree &) {}

// Into t, the unpacker of a build (the one ZEDEZUR_EXE or ZEDEZUR_DOS_EXE names) packed again
// without the file left out (a distribution that lacks it), and with the files swapped in
// place of the build's (name: host path). Its path.
std::string repack(const fx::Tree &t, const std::string &unpacker, const std::string &left_out,
                   const std::map<std::string, std::string> &swapped = {}) {
    fs::path build = fs::path(unpacker).parent_path();
    bool dos = unpacker == ZEDEZUR_DOS_EXE;
    std::map<std::string, fs::path> files = {
        {"vizav.exe", build / (dos ? "vizav.exe" : "vizav")},
        {"vizav.mid", build / "vizav.mid"},
        {"vizav.ini", build / "vizav.ini"},
        {"zovo_d.exe", build / (dos ? "zovo_d.exe" : "zovo_d")},
        {"kelm0.bi4", build / "kelm0.bi4"},
        {"readme.txt", build / "readme.txt"},
    };
    std::string out = t.at(dos ? "dos.exe" : "host.exe");
    std::vector<std::string> argv = {
        PACK, out, (build / (dos ? "zedezur_stub.com" : "zedezur_stub")).string()};
    for (const auto &f : swapped)
        files[f.first] = f.second;
    for (const auto &f : files)
        if (f.first != left_out)
            argv.push_back(f.first + "=" + f.second.string());
    fx::Child packed = fx::spawn(argv, t.dir);
    EXPECT_EQ(packed.status, 0) << packed.err;
    return out;
}

TEST(InstallWithTheDosBuild, GoesAsWithTheHostBuild) {
    struct Case {
        const char *name;
        std::function<void(fx::Tree &)> setup;
        const char *err;      // part of what the installer's stderr holds, "" for nothing at all
        const char *left_out; // a file the package lacks, "" for none
        bool bytes = false;   // both builds' standard output alike byte for byte
    } cases[] = {
        {"an empty disk", nothing, "", "", true},
        {"an earlier installation in another spelling",
         [](fx::Tree &t) {
             t.write("d/tavrink1/notes.txt", "the user's");
             t.write("d/tavrink1/put-kelm.bi4", "an old one, longer than the new one will be");
         },
         "", ""},
        // The compiler cannot compile; the post-processor finds no put-kelm.bi4.
        {"a package without vizav.mid", nothing, "COMPANION FILE VIZAV.MID", "vizav.mid"},
        {"a package without zovo_d.exe", nothing, "ERROR : : NO SUCH FILE OR DIRECTORY",
         "zovo_d.exe"},
        // The unpacker stops at vizav.mid, so the compiler lacks its companions and the
        // post-processor is not there to be found.
        {"a directory where vizav.mid goes", [](fx::Tree &t) { t.mkdir("d/TAVRINK1/vizav.mid"); },
         "VIZAV.INI: NO SUCH FILE OR DIRECTORY", ""},
        // No directory to unpack into: neither tool is there.
        {"a file named TAVRINK1", [](fx::Tree &t) { t.write("d/TAVRINK1", "in the way"); },
         "NOT A DIRECTORY", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::Tree packs;
        std::string host_unpacker = ZEDEZUR_EXE, dos_unpacker = ZEDEZUR_DOS_EXE;
        if (*c.left_out) {
            host_unpacker = repack(packs, host_unpacker, c.left_out);
            dos_unpacker = repack(packs, dos_unpacker, c.left_out);
        }
        Installation host = install(host_unpacker, c.setup);
        Installation dos = install(dos_unpacker, c.setup);
        EXPECT_EQ(dos.status, host.status);
        // DOS programs end a line with CR LF, and a name may come back in capitals.
        EXPECT_EQ(fx::folded(dos.err), fx::folded(host.err)) << dos.err;
        // Standard output a file: the tools' lines go into it, the DOS build's as the host
        // build's but for the CR before each LF (and a name's case where one is kept).
        EXPECT_EQ(fx::folded(dos.out), fx::folded(host.out));
        if (c.bytes) {
            EXPECT_EQ(dos.out, crlf(host.out));
            EXPECT_NE(host.out.find("\nzovo_d: "), std::string::npos) << host.out;
        }
        if (*c.err == '\0')
            EXPECT_EQ(host.err, "");
        else
            EXPECT_NE(fx::folded(host.err).find(c.err), std::string::npos) << host.err;

        EXPECT_EQ(fx::keys(dos.disk_d), fx::keys(host.disk_d));
        // The unpacked programs are each build's own; all else is alike.
        for (const auto &f : host.disk_d) {
            if (f.first.find(".EXE") == std::string::npos && dos.disk_d.count(f.first)) {
                EXPECT_EQ(dos.disk_d[f.first], f.second) << f.first;
            }
        }
    }
}

// A compiler that goes to the root before it ends moves neither build's installer: the
// deletions that follow happen in TAVRINK1, and the user's own files of the same names in the
// root stay. (A host tool cannot move its parent; a DOS one no longer can.)
TEST(InstallWithTheDosBuild, AToolThatChangesDirectoryMovesNeitherBuild) {
    fx::Tree packs;
    packs.write("vizav", "#!/bin/sh\ncd /\nexit 0\n", 0755);
    std::string host_unpacker = repack(packs, ZEDEZUR_EXE, "", {{"vizav.exe", packs.at("vizav")}});
    std::string dos_unpacker =
        repack(packs, ZEDEZUR_DOS_EXE, "",
               {{"vizav.exe", std::string(DOS_PROGRAMS_DIR) + "/hst_root.com"}});
    auto userfiles = [](fx::Tree &t) {
        t.write("d/vizav.ini", "the user's own");
        t.write("d/vizav.mid", "the user's own");
    };
    Installation host = install(host_unpacker, userfiles);
    Installation dos = install(dos_unpacker, userfiles);
    EXPECT_EQ(dos.status, host.status);
    EXPECT_EQ(fx::folded(dos.err), fx::folded(host.err)) << dos.err;
    EXPECT_EQ(fx::keys(dos.disk_d), fx::keys(host.disk_d));
    for (const auto &f : host.disk_d)
        EXPECT_EQ(dos.disk_d[f.first], f.second) << f.first;
    for (const Installation *in : {&host, &dos}) {
        EXPECT_EQ(in->disk_d.at("VIZAV.INI"), "the user's own");
        EXPECT_EQ(in->disk_d.at("VIZAV.MID"), "the user's own");
        for (const char *gone : {"TAVRINK1/PUT-KELM.LSP", "TAVRINK1/VIZAV.EXE",
                                 "TAVRINK1/VIZAV.MID", "TAVRINK1/VIZAV.INI", "TAVRINK1/ZOVO_D.EXE"})
            EXPECT_EQ(in->disk_d.count(gone), 0u) << gone;
        EXPECT_EQ(in->disk_d.count("TAVRINK1/KELM0.BI4"), 1u);
    }
}

TEST(InstallWithTheDosBuild, LeavesTheCompiledStampedLoader) {
    Installation dos = install(ZEDEZUR_DOS_EXE, nothing);
    EXPECT_EQ(dos.err, "");
    EXPECT_EQ(dos.status, 0);
    EXPECT_EQ(fx::keys(dos.disk_d),
              (std::vector<std::string>{"TAVRINK1", "TAVRINK1/KELM0.BI4", "TAVRINK1/PUT-KELM.BI4",
                                        "TAVRINK1/README.TXT"}));
    const std::string &bi4 = dos.disk_d["TAVRINK1/PUT-KELM.BI4"];
    ASSERT_GT(bi4.size(), 32u);
    EXPECT_EQ(bi4.substr(0, 8), std::string("BI4 1.0\x1a"));
    EXPECT_EQ(bi4.substr(8, 3), std::string("\x1e\x0c\x61"));
    EXPECT_EQ(bi4.substr(20, 12), "PUT-KELM.LSP");
}

// What a program does in a directory: its exit status, its error lines and the files there.
struct Tool {
    int status = -1;
    std::string err, out;
    std::map<std::string, std::string> files; // name in capitals: contents
};

// The program at argv[0] with the rest as its arguments in dir, env added to the
// environment.
Tool spawn(const std::vector<std::string> &argv, const fs::path &dir,
           const std::vector<std::string> &env) {
    fx::Child c = fx::spawn(argv, dir.string(), env);
    Tool t;
    t.status = c.status;
    t.err = c.err;
    t.out = c.out;
    for (const auto &e : fs::directory_iterator(dir))
        t.files[upper(e.path().filename().string())] =
            e.is_directory() ? "<dir>" : fx::Tree::slurp(e.path().string());
    return t;
}

// A disk C (host c/) with the build's programs and companions in C:\TOOLS and a work
// directory C:\WORK holding the files a case gives.
struct Tools {
    fx::Tree t;
    Tools(const fs::path &build, const std::map<std::string, std::string> &files) {
        t.mkdir("c/work");
        for (const auto &f : files)
            t.write("c/work/" + f.first, f.second);
        for (const char *f : {"vizav.mid", "vizav.ini"})
            t.write(std::string("c/tools/") + f, fx::Tree::slurp((build / f).string()));
    }
};

const std::string compiled_header = std::string("BI4 1.0\x1a") + std::string(24, '\0');

TEST(ToolsWithTheDosBuild, EndAndFailAsTheHostBuild) {
    const fs::path host_build = fs::path(ZEDEZUR_EXE).parent_path();
    const fs::path dos_build = fs::path(ZEDEZUR_DOS_EXE).parent_path();
    const std::string good =
        "(defun a (/ b)\r\n  (setq b \"x \\\"y\\\"\xff\") ; note\n  (princ 'b))\n";
    struct Case {
        const char *name;
        std::map<std::string, std::string> files; // in the work directory
        std::vector<std::string> argv;            // the program's name first
        int status;
    } cases[] = {
        {"compiles", {{"a.lsp", good}}, {"vizav", "-e", "a.lsp"}, 0},
        {"no file given", {}, {"vizav", "-e"}, 1},
        {"a missing source", {}, {"vizav", "-e", "b.lsp"}, 1},
        {"a ( never closed",
         {{"b.lsp", "(princ)\n(defun b ()\n(princ)"}},
         {"vizav", "-e", "b.lsp"},
         1},
        {"a ) too many", {{"b.lsp", "(princ))\n"}}, {"vizav", "-e", "b.lsp"}, 1},
        {"a string never closed", {{"b.lsp", "(princ\n\"b)"}}, {"vizav", "-e", "b.lsp"}, 1},
        {"a compiled file", {}, {"vizav", "-e", "a.BI4"}, 1},
        {"stamps", {{"a.lsp", good}}, {"zovo_d", "a.bi4", "29", "2", "96"}, 0},
        {"too few numbers", {}, {"zovo_d", "a.bi4", "30", "12"}, 1},
        {"a missing file", {}, {"zovo_d", "none.bi4", "30", "12", "97"}, 1},
        {"a source file", {{"a.lsp", good}}, {"zovo_d", "a.lsp", "30", "12", "97"}, 1},
        {"a damaged file", {{"a.bi4", compiled_header}}, {"zovo_d", "a.bi4", "1", "1", "97"}, 1},
        {"31 April", {}, {"zovo_d", "a.bi4", "31", "4", "97"}, 1},
        {"unpacks", {}, {"zedezur", "-ghr", "-y"}, 0},
        {"an unknown option", {}, {"zedezur", "-ghr", "-x"}, 1},
        {"a tree that is a file", {{"TAVRINK1", "in the way"}}, {"zedezur", "-ghr", "-y"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tools host(host_build, c.files), dos(dos_build, c.files);
        std::vector<std::string> args(c.argv.begin() + 1, c.argv.end());
        bool stamp = c.argv[0] == "zovo_d" && c.files.count("a.lsp") && c.status == 0;

        // The host build: the program itself, as the installer starts a host program.
        std::string name = c.argv[0] == "zedezur" ? "zedezur.exe" : c.argv[0];
        host.t.write("c/tools/" + name + (c.argv[0] == "zedezur" ? "" : ".exe"),
                     fx::Tree::slurp((host_build / name).string()), 0755);
        // The DOS build: through the platform's program start, on its DOS machine.
        std::string image = c.argv[0] + ".exe";
        dos.t.write("c/tools/" + image, fx::Tree::slurp((dos_build / image).string()));
        if (stamp) {
            // zovo_d works on what vizav made: each build's own vizav makes it first.
            host.t.write("c/tools/vizav.exe", fx::Tree::slurp((host_build / "vizav").string()),
                         0755);
            dos.t.write("c/tools/vizav.exe", fx::Tree::slurp((dos_build / "vizav.exe").string()));
        }
        const std::vector<std::string> env = {"DOSDRIVES=C=" + dos.t.at("c"), "PATH=C:\\TOOLS",
                                              "DOSSPEAKER=none"};
        fs::path host_work = host.t.at("c/work"), dos_work = dos.t.at("c/work");
        if (stamp) {
            ASSERT_EQ(spawn({host.t.at("c/tools/vizav.exe"), "-e", "a.lsp"}, host_work, {}).status,
                      0);
            ASSERT_EQ(spawn({DOSRUN, "vizav", "-e", "a.lsp"}, dos_work, env).status, 0);
        }
        std::vector<std::string> hargv = {host.t.at("c/tools/" + image)};
        hargv.insert(hargv.end(), args.begin(), args.end());
        std::vector<std::string> dargv = {DOSRUN, "C:\\TOOLS\\" + upper(image)};
        dargv.insert(dargv.end(), args.begin(), args.end());
        Tool h = spawn(hargv, host_work, {});
        Tool d = spawn(dargv, dos_work, env);

        EXPECT_EQ(h.status, c.status) << h.err;
        EXPECT_EQ(d.status, c.status) << d.err;
        EXPECT_EQ(fx::folded(d.err), fx::folded(h.err));
        EXPECT_EQ(d.out, crlf(h.out)); // printf's lines through a redirected handle 1
        if (c.status == 0) {
            EXPECT_NE(h.out, "");
        }
        EXPECT_EQ(c.status != 0, !h.err.empty()) << h.err;
        EXPECT_EQ(fx::keys(d.files), fx::keys(h.files));
        for (const auto &f : h.files)
            if (f.first.find(".EXE") == std::string::npos) {
                EXPECT_EQ(d.files[f.first], f.second) << f.first;
            }
    }
}

} // namespace
