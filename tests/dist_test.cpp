// What the build tree installs and packs: `cmake --install` into a temporary prefix and
// DESTDIR, and `cpack -G DEB` into a temporary directory, read back with dpkg-deb.

#include "fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const std::vector<std::string> installed{"bin/zozorozu", "share/doc/zozorozu/changelog.gz",
                                         "share/doc/zozorozu/copyright",
                                         "share/man/man1/zozorozu.1.gz"};

// Whether command is found in PATH.
bool have(const std::string &command) {
    fx::Tree t;
    return fx::spawn({"sh", "-c", "command -v \"$0\"", command}, t.dir).status == 0;
}

// The files (not directories) below dir, relative to it.
std::vector<std::string> files(const fx::Tree &t, const std::string &dir) {
    std::vector<std::string> out;
    for (const auto &[path, what] : t.snapshot({}))
        if (path.rfind(dir + "/", 0) == 0 && what.rfind("dir", 0) != 0)
            out.push_back(path.substr(dir.size() + 1));
    return out;
}

// Text as the terminal shows it: the overstrikes of bold and underlined characters dropped.
std::string plain(const std::string &s) {
    std::string out;
    for (char c : s)
        if (c == '\b')
            out.pop_back();
        else
            out += c;
    return out;
}

// The installed tree under root: exactly the installer, its manual page, changelog and
// copyright file, the installer runnable and naming its engine, the copyright file naming
// the project's licence and the bundled engine's, the page rendered without a warning.
void expectinstalled(const fx::Tree &t, const std::string &root) {
    EXPECT_EQ(files(t, root), installed) << "nothing of the tests or the package's programs";
    struct stat st {};
    ASSERT_EQ(::stat(t.at(root + "/bin/zozorozu").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0111u) << "executable";
    // With an empty environment: the engine is found with no library path.
    fx::Child v = fx::spawn({"env", "-i", t.at(root + "/bin/zozorozu"), "--version"}, t.dir);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "zozorozu " ZOZOROZU_VERSION "\nCPU engine: " ZOZOROZU_ENGINE_NAME "\n");
    std::string copyright = fx::Tree::slurp(t.at(root + "/" + installed[2]));
    EXPECT_NE(
        copyright.find("Files: *\nCopyright: 2026-2027 the zozorozu authors\nLicense: GPL-2+\n"),
        std::string::npos)
        << copyright;
    EXPECT_NE(copyright.find("\nLicense: GPL-2+\n This program is free software"),
              std::string::npos)
        << "the licence's own paragraph";
#ifdef ZOZOROZU_ENGINE_BUNDLED
    EXPECT_NE(copyright.find("\nFiles: unicorn/qemu/*\n"), std::string::npos)
        << "the engine's stanzas";
#endif
    if (!have("groff"))
        return; // rendered where groff is (scripts/deps test brings it)
    fx::Child man = fx::spawn(
        {"sh", "-c", "gzip -dc \"$0\" | groff -man -Tascii -ww", t.at(root + "/" + installed[3])},
        t.dir);
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.err, "") << "no warning";
    man.out = plain(man.out);
    for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT",
                                "EXIT STATUS", "FILES", "EXAMPLES"})
        EXPECT_NE(man.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    EXPECT_NE(man.out.find("DOSDRIVES=@dosbox.conf"), std::string::npos);
    EXPECT_NE(man.out.find("zozorozu " ZOZOROZU_VERSION), std::string::npos) << "the version";
}

TEST(Install, IntoAPrefix) {
    fx::Tree t;
    fx::Child r =
        fx::spawn({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", t.at("usr")}, t.dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expectinstalled(t, "usr");
}

TEST(Install, UnderDestdir) {
    fx::Tree t;
    fx::Child r =
        fx::spawn({CMAKE_COMMAND, "--install", BUILD_DIR}, t.dir, {"DESTDIR=" + t.at("root")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expectinstalled(t, std::string("root") + INSTALL_PREFIX);
}

// A field of the package's control file.
std::string field(const fx::Tree &t, const std::string &deb, const std::string &name) {
    fx::Child r = fx::spawn({"dpkg-deb", "-f", deb, name}, t.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST(Package, DebianPackageNamesWhatTheInstallerLoads) {
    for (const char *tool : {"dpkg-deb", "dpkg-shlibdeps", "file"})
        if (!have(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/deps test installs it)";
    fx::Tree t;
    fx::Child r = fx::spawn({CPACK_COMMAND, "-G", "DEB", "--config",
                             std::string(BUILD_DIR) + "/CPackConfig.cmake", "-B", t.at("out")},
                            t.dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string deb;
    for (const std::string &f : t.list("out"))
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".deb") == 0)
            deb = t.at("out/" + f);
    ASSERT_NE(deb, "") << r.out;
    const std::string stem = "zozorozu_" ZOZOROZU_VERSION "_";
    EXPECT_EQ(deb.substr(deb.rfind('/') + 1, stem.size()), stem);

    EXPECT_EQ(field(t, deb, "Package"), "zozorozu\n");
    EXPECT_EQ(field(t, deb, "Version"), ZOZOROZU_VERSION "\n");
    std::string depends = field(t, deb, "Depends");
#ifdef ZOZOROZU_ENGINE_BUNDLED
    EXPECT_EQ(depends.find("libunicorn"), std::string::npos) << "the engine is inside: " << depends;
#else
    EXPECT_NE(depends.find("libunicorn2"), std::string::npos) << depends;
#endif
    EXPECT_NE(depends.find("libc6"), std::string::npos) << "what the scan finds: " << depends;
#ifdef HAVE_ALSA
    EXPECT_EQ(field(t, deb, "Recommends"), "libasound2\n");
#endif

    fx::Child list = fx::spawn({"dpkg-deb", "-c", deb}, t.dir);
    ASSERT_EQ(list.status, 0) << list.err;
    for (const std::string &f : installed)
        EXPECT_NE(list.out.find("./usr/" + f + "\n"), std::string::npos) << f << "\n" << list.out;

    fx::Child x = fx::spawn({"dpkg-deb", "-x", deb, t.at("root")}, t.dir);
    ASSERT_EQ(x.status, 0) << x.err;
    expectinstalled(t, "root/usr");

    if (!have("lintian"))
        return; // checked where lintian is (scripts/deps test brings it)
    fx::Child lint = fx::spawn({"lintian", "--no-tag-display-limit", deb}, t.dir);
    EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
}

} // namespace
