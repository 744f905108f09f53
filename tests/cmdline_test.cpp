// The built installer's command line: --version and --help are answered on standard output,
// anything else is refused, named, with a usage line; in every case before the settings are read
// and before anything is drawn or installed.

#include "fixture.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

const std::string usage = "usage: zozorozu [--help | --version]\n";

// What a refused command line gets on standard error: the first argument not taken, named.
std::string refused(const std::string &arg) {
    return "zozorozu: refused argument '" + arg + "'\n" + usage;
}

struct Case {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string out; // exactly, or its first line for --help
    std::string err;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

struct CommandLine : testing::TestWithParam<Case> {};

// Runs the installer with args in C:\INST of a stand-in installation, nothing on standard
// input, with drives as DOSDRIVES.
fx::Child run(const fx::Install &inst, const std::vector<std::string> &args,
              const std::string &drives) {
    std::vector<std::string> argv{"zozorozu"};
    argv.insert(argv.end(), args.begin(), args.end());
    return fx::spawn(argv, inst.at("c/INST"),
                     {"DOSDRIVES=" + drives, "DOSSPEAKER=none", "PATH=/usr/bin:/bin"},
                     fx::bindir() + "/zozorozu");
}

TEST_P(CommandLine, AnswersOrRefusesBeforeAnythingElse) {
    const Case &c = GetParam();
    fx::Install inst;
    const auto before = inst.snapshot({});
    // A setting that would be a setup error must not be reached: the arguments come first.
    for (const std::string &drives : {inst.drives(), std::string("C=/nonexistent/disk")}) {
        SCOPED_TRACE("DOSDRIVES=" + drives);
        fx::Child r = run(inst, c.args, drives);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.args == std::vector<std::string>{"--help"}) {
            EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.out);
            for (const char *word : {"DOSDRIVES", "DOSSPEAKER", "PATH", "zozorozu(1)"})
                EXPECT_NE(r.out.find(word), std::string::npos) << word;
            EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "nothing drawn";
        } else {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_EQ(inst.log(), std::vector<std::string>{}) << "no program of the package ran";
        EXPECT_EQ(inst.snapshot({}), before) << "no file made or changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Args, CommandLine,
    testing::Values(Case{"version",
                         {"--version"},
                         0,
                         "zozorozu " ZOZOROZU_VERSION "\nCPU engine: " ZOZOROZU_ENGINE_NAME "\n",
                         ""},
                    Case{"help", {"--help"}, 0, usage, ""},
                    Case{"unknown_option", {"--bogus"}, 2, "", refused("--bogus")},
                    Case{"short_option", {"-h"}, 2, "", refused("-h")},
                    Case{"word", {"d"}, 2, "", refused("d")},
                    Case{"empty", {""}, 2, "", refused("")},
                    Case{"version_and_more", {"--version", "d"}, 2, "", refused("d")},
                    Case{"help_and_version", {"--help", "--version"}, 2, "", refused("--version")},
                    Case{"two_words", {"d", "e"}, 2, "", refused("d")},
                    Case{"long_option_prefix", {"--vers"}, 2, "", refused("--vers")},
                    Case{"option_with_value", {"--version=1"}, 2, "", refused("--version=1")}),
    [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// An answer that cannot be written is a failure, not a silent success.
TEST(CommandLineOutput, AnAnswerThatCannotBeWrittenFails) {
    fx::Tree t;
    for (const char *arg : {"--version", "--help"}) {
        SCOPED_TRACE(arg);
        fx::Child r = fx::spawn(
            {"sh", "-c", "exec \"$0\" \"$1\" >/dev/full", fx::bindir() + "/zozorozu", arg}, t.dir,
            {}, "/bin/sh");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "zozorozu: standard output cannot be written\n");
    }
}

} // namespace
