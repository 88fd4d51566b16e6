/*
 * Checks how readHostOptions separates the double-dash options from the arguments meant for the
 * DOS command line, and what the help and version texts hold. The first test runs a table of
 * argument lists and compares the action, the arguments passed on and the problem text. The second
 * builds the usage text with and without a home directory and checks its content and line widths.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "shell/host_options.h"
#include "snt_version.h"

namespace snt {
namespace {

using Action = HostOptions::Action;

TEST(HostOptions, DoubleDashOptionsComeBeforeTheDosCommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::vector<std::string> dos;
        const char* problem; // a part of it
    };
    // The order of the arguments does not decide the action: Help wins over Version, and Version
    // over Settings. An unknown double-dash word wins even over --help, and case counts, so
    // "--Help" is refused. Other words are passed on in their order, and the first "--" itself is
    // dropped.
    const Case cases[] = {
        {{}, Action::Run, {}, ""},
        {{"/SCAN", "/QUIET"}, Action::Run, {"/SCAN", "/QUIET"}, ""},
        {{"--help"}, Action::Help, {}, ""},
        {{"--version"}, Action::Version, {}, ""},
        {{"--version", "--help"}, Action::Help, {}, ""},
        {{"/SCAN", "--help"}, Action::Help, {"/SCAN"}, ""},
        {{"/SCAN", "--settings"}, Action::Settings, {"/SCAN"}, ""},
        {{"--settings", "--version"}, Action::Version, {}, ""},
        {{"--settings", "--help"}, Action::Help, {}, ""},
        {{"--bogus"}, Action::Refuse, {}, "--bogus"},
        {{"--help", "--Help"}, Action::Refuse, {}, "--Help"},
        {{"--help=yes"}, Action::Refuse, {}, "--help=yes"},
        // A single dash is the DOS command line's, as DOS would pass it on.
        {{"-h", "/?"}, Action::Run, {"-h", "/?"}, ""},
        // After "--" everything is the DOS command line's, "--help" too.
        {{"--", "--help", "/SCAN"}, Action::Run, {"--help", "/SCAN"}, ""},
        {{"--", "--"}, Action::Run, {"--"}, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += argument + " ";
        SCOPED_TRACE(line);
        HostOptions options = readHostOptions(c.arguments);
        EXPECT_EQ(options.action, c.action);
        EXPECT_EQ(options.dosArguments, c.dos);
        // Only the offending argument is looked for, so the wording around it is free to change.
        EXPECT_NE(options.problem.find(c.problem), std::string::npos) << options.problem;
        EXPECT_EQ(options.problem.find('\n'), std::string::npos);
    }
}

TEST(HostOptions, TheTextsFitAnEightyColumnTerminalAndNameTheVersionAndTheHome) {
    const std::string version = versionText();
    // Searching backwards from position 0 can match only there, so this asks whether the text
    // starts with the name and version.
    EXPECT_EQ(version.rfind("snt (Zuzorezud) " + std::string(programVersion) + "\n", 0), 0u);
    // The second round has neither a home nor a settings file, and the usage text must then say
    // "there is none".
    for (const std::string& home : {std::string("/home/me/.local/share/snt"), std::string()}) {
        const std::string file = home.empty() ? "" : "/home/me/.config/snt/snt.conf";
        const std::string usage = usageText(home, file);
        EXPECT_NE(usage.find(home.empty() ? "there is none" : home), std::string::npos);
        EXPECT_NE(usage.find(home.empty() ? "there is none" : file), std::string::npos);
        for (const char* named : {"/SCAN", "/QUIET", "/FILES:n", "/?", "--version", "--settings",
                                  "SNT_DRIVES", "SNT_PATH", "SNT_VIDEO", "NO_COLOR", "SNT_THREADS",
                                  "SNT.CFG", "Y:", "$XDG_CONFIG_HOME/snt/snt.conf"})
            EXPECT_NE(usage.find(named), std::string::npos) << named;
        // The two texts are joined directly, so the usage text must end with a newline, as checked
        // below; otherwise its last line and the first version line would be measured as one.
        std::istringstream lines(usage + version);
        // The length is counted in bytes without the newline, and a line holding a path is
        // measured only with the sample paths above.
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 79u) << line;
        EXPECT_EQ(usage.back(), '\n');
    }
}

} // namespace
} // namespace snt
