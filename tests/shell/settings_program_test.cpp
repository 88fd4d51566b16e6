// The settings file with the real program: read at every start from the user's configuration
// directory, also by a run with an environment of nothing but HOME and XDG_* (cron's, env -i),
// shown by snt --settings, and a line it cannot use stops the program before anything is drawn.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "config/configuration_fixture.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

// The program under `env -i` with only `environment`, from `directory` of the tree, with no
// terminal (a session of its own, as under cron) where setsid is there.
ProgramRun runClean(const test::TempTree& tree, const std::string& directory,
                    const std::string& environment, const std::string& arguments) {
    const bool setsid = std::system("setsid --version >/dev/null 2>&1") == 0;
    const std::string command = "cd '" + tree.path(directory) + "' && env -i " + environment +
                                (setsid ? " setsid -w" : "") + " '" SNT_PROGRAM "' " + arguments +
                                " </dev/null >'" + tree.path("out.txt") + "' 2>'" +
                                tree.path("err.txt") + "'";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = tree.readFile("out.txt");
    run.err = tree.readFile("err.txt");
    return run;
}

// A PC whose disk is pc/ and whose configuration, tracker files (PC1\) and reports are in the
// program's home, drive Y: (data/snt), which is never scanned; runs start in elsewhere/.
class SettingsFileRun : public ::testing::Test {
protected:
    SettingsFileRun() {
        for (const char* directory : {"pc", "pc/DOCS", "elsewhere", "data", "data/snt",
                                      "data/snt/PC1", "home", "home/.config", "home/.config/snt"})
            tree.makeDirectory(directory);
        tree.writeFile("pc/DOCS/LETTER.TXT", "Dear");
        tree.writeFile("pc/README", "read me");
        tree.writeFile("data/snt/SNT.CFG",
                       test::configurationFile(
                           {"Y:\\", "Y:\\", "PC1", "", "", "", "Y", "59", "Y", "Y", "Y", "Y"}));
    }
    void writeSettings(const std::string& text) {
        tree.writeFile("home/.config/snt/snt.conf", text);
    }
    std::string homes() const {
        return "HOME='" + tree.path("home") + "' XDG_DATA_HOME='" + tree.path("data") + "'";
    }
    test::TempTree tree;
};

TEST_F(SettingsFileRun, AScanUnderEnvIFindsTheDrivesInTheFileAsInTheEnvironment) {
    // The drives and the clock in the environment, and no settings file (another HOME).
    const ProgramRun fromEnvironment =
        runClean(tree, "elsewhere",
                 "HOME='" + tree.path("elsewhere") + "' XDG_DATA_HOME='" + tree.path("data") +
                     "' SNT_DRIVES='C=" + tree.path("pc") + "' SNT_CLOCK='1993-05-04 10:00'",
                 "/SCAN /QUIET");
    ASSERT_EQ(fromEnvironment.exitCode, 0) << fromEnvironment.err;
    EXPECT_EQ(fromEnvironment.out + fromEnvironment.err, "");
    const std::string written = tree.readFile("data/snt/PC1/D930504.SNT");
    EXPECT_NE(written.find("LETTER.TXT"), std::string::npos);
    EXPECT_NE(written.find("C:\\DOCS\\"), std::string::npos);
    tree.remove("data/snt/PC1/D930504.SNT");

    // The same in ~/.config/snt/snt.conf, the environment holding only HOME and XDG_DATA_HOME.
    writeSettings("# The PC at home\nSNT_DRIVES=C=" + tree.path("pc") +
                  "\nSNT_CLOCK='1993-05-04 10:00'\n");
    const ProgramRun fromFile = runClean(tree, "elsewhere", homes(), "/SCAN /QUIET");
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out + fromFile.err, "");
    EXPECT_EQ(tree.readFile("data/snt/PC1/D930504.SNT"), written);
}

TEST_F(SettingsFileRun, SettingsShowsEachSettingWithItsSourceAndTheDrives) {
    writeSettings("# The PC at home\nSNT_DRIVES=C=" + tree.path("pc") + ";D=" + tree.path("usb") +
                  ":removable\nSNT_VIDEO=mono\n");
    const ProgramRun run = runClean(tree, "elsewhere", homes() + " SNT_VIDEO=color SNT_LPT1='|lp'",
                                    "--settings /SCAN");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    for (const std::string& line :
         {"  SNT_DRIVES   snt.conf:2    C=" + tree.path("pc") + ";D=" + tree.path("usb") +
              ":removable\n",
          std::string("  SNT_VIDEO    environment   color\n"),
          std::string("  SNT_LPT1     environment   |lp\n"),
          std::string("  SNT_LPT2     default       not connected\n"),
          std::string("  SNT_CLOCK    default       the host's local time\n"),
          "Settings file: " + tree.path("home/.config/snt/snt.conf") + " (read)\n",
          "Drives:\n  C:  fixed      " + tree.path("pc") + "\n  D:  removable  " +
              tree.path("usb") + "  (not there: its door is open)\n  Y:  network    " +
              tree.path("data/snt") + "  (the program's home)\nDOS PATH: Y:\\\n",
          std::string("Current directory: C:\\\n")})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\nin:\n" << run.out;
    EXPECT_NE(run.out.find("  SNT_THREADS  default       "), std::string::npos) << run.out;

    // Without the file: the defaults, and nothing is made.
    tree.remove("home/.config/snt/snt.conf");
    tree.remove("data/snt/SNT.CFG");
    tree.remove("data/snt/PC1");
    tree.remove("data/snt");
    const ProgramRun defaults = runClean(tree, "elsewhere", homes(), "--settings");
    EXPECT_EQ(defaults.exitCode, 0);
    for (const std::string& line :
         {std::string("  SNT_DRIVES   default       C: the current directory"),
          "Settings file: " + tree.path("home/.config/snt/snt.conf") + " (not there)\n",
          "  C:  fixed      " + tree.path("elsewhere") + "\n",
          "  Y:  network    " + tree.path("data/snt") +
              "  (the program's home, made at the start)\n",
          std::string("  Z:  network    /\n")})
        EXPECT_NE(defaults.out.find(line), std::string::npos) << line << "\nin:\n" << defaults.out;
    EXPECT_FALSE(tree.exists("data/snt"));
}

// Whatever the run (the menu, the unattended scan, --settings): one line on standard error,
// exit code 2, before anything is drawn or made.
TEST_F(SettingsFileRun, ALineItCannotUseStopsTheProgramNamingTheFileAndTheLine) {
    tree.remove("data/snt/SNT.CFG");
    tree.remove("data/snt/PC1");
    tree.remove("data/snt");
    struct Case {
        std::string text;
        std::string named; // after the file's name
    };
    const Case cases[] = {
        {"SNT_DRIVE=C=/home/me\n", ":1: unknown setting \"SNT_DRIVE\""},
        {"# mine\nSNT_VIDEO=purple\n", ":2: SNT_VIDEO: \"purple\" is not color, mono or vga"},
        {"\n\nSNT_VIDEO mono\n", ":3: \"SNT_VIDEO mono\" is not NAME=value"},
    };
    const std::string file = tree.path("home/.config/snt/snt.conf");
    for (const Case& c : cases) {
        writeSettings(c.text);
        for (const char* arguments : {"", "/SCAN /QUIET", "--settings"}) {
            SCOPED_TRACE(c.named + " with " + arguments);
            const ProgramRun run = runClean(tree, "elsewhere", homes() + " TERM=xterm", arguments);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.rfind("snt: " + file + c.named, 0), 0u) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            EXPECT_FALSE(tree.exists("data/snt"));
        }
    }
}

} // namespace
} // namespace snt
