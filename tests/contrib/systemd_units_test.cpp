// The systemd user units shipped for the daily scan: the service made at configure time runs the
// program where the install puts it, with /SCAN /QUIET /REPORT, and takes 1 (changes reported)
// for a success; both units checked by systemd's own verifier where systemd is installed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "support/temp_tree.h"

namespace snt {
namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The unit's source with @SNT_BINDIR@ as `bindir`, as configure_file makes it.
std::string configured(std::string text, const std::string& bindir) {
    const std::string marker = "@SNT_BINDIR@";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
        text.replace(at, marker.size(), bindir);
    return text;
}

const std::string source = SNT_SOURCE_DIR "/contrib/systemd/";

TEST(SystemdUnits, TheServiceRunsTheProgramWhereTheInstallPutsItAndCountsOneAsASuccess) {
    const std::string built = fileText(SNT_BUILD_DIR "/systemd/snt-scan.service");
    EXPECT_EQ(built, configured(fileText(source + "snt-scan.service.in"), SNT_INSTALL_BINDIR));
    EXPECT_NE(built.find("\nExecStart=" SNT_INSTALL_BINDIR "/snt /SCAN /QUIET /REPORT\n"),
              std::string::npos)
        << built;
    EXPECT_NE(built.find("\nSuccessExitStatus=1\n"), std::string::npos) << built;
}

TEST(SystemdUnits, TheScanServiceAndItsTimerVerify) {
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    test::TempTree tree;
    // A user manager needs a runtime directory of its own; nothing else of the session is used.
    tree.makeDirectory("run");
    // The verifier wants the program that ExecStart= names: the one just built.
    tree.writeFile("snt-scan.service",
                   configured(fileText(source + "snt-scan.service.in"), SNT_BUILD_DIR));
    tree.writeFile("snt-scan.timer", fileText(source + "snt-scan.timer"));
    const std::string command = "cd '" + tree.root() + "' && XDG_RUNTIME_DIR='" + tree.path("run") +
                                "' systemd-analyze verify --user '" +
                                tree.path("snt-scan.service") + "' '" +
                                tree.path("snt-scan.timer") + "' >out.txt 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = tree.readFile("out.txt");
    // Where no user manager can be started at all (some containers), nothing can be checked.
    if (output.find("Failed to initialize manager") != std::string::npos) GTEST_SKIP() << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output, "");
}

} // namespace
} // namespace snt
