// The systemd user units shipped for the daily scan, checked by systemd's own verifier where
// systemd is installed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "support/temp_tree.h"

namespace snt {
namespace {

TEST(SystemdUnits, TheScanServiceAndItsTimerVerify) {
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    test::TempTree tree;
    // A user manager needs a runtime directory of its own; nothing else of the session is used.
    tree.makeDirectory("run");
    const std::string units = SNT_SOURCE_DIR "/contrib/systemd/";
    const std::string command = "cd '" + tree.root() + "' && XDG_RUNTIME_DIR='" + tree.path("run") +
                                "' systemd-analyze verify --user '" + units +
                                "snt-scan.service' '" + units + "snt-scan.timer' >out.txt 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = tree.readFile("out.txt");
    // Where no user manager can be started at all (some containers), nothing can be checked.
    if (output.find("Failed to initialize manager") != std::string::npos) GTEST_SKIP() << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output, "");
}

} // namespace
} // namespace snt
