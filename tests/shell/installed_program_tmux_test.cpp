// The program as a user installs it: cmake --install into a prefix, then the installed snt
// started by name from two directories, with no setting of the emulated PC.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/configuration_file.h"
#include "config/configuration_fixture.h"
#include "support/temp_tree.h"
#include "support/tmux_pane.h"

namespace snt {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

std::string realPath(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) != nullptr ? real : "";
}

std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

TEST(InstalledProgram, PutsItsFilesUnderThePrefixAndKeepsOneConfigurationInItsHome) {
    if (!test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    test::TempTree tree;
    const std::string prefix = tree.path("prefix");
    int status = -1;
    test::run("'" SNT_CMAKE "' --install '" SNT_BUILD_DIR "' --prefix " + test::quoted(prefix),
              &status);
    ASSERT_EQ(status, 0);

    EXPECT_TRUE(isExecutableFile(prefix + "/bin/snt"));
    EXPECT_TRUE(isExecutableFile(prefix + "/libexec/snt/SNTLIST.COM"));
    EXPECT_EQ(realPath(prefix + "/libexec/snt/SNT.EXE"), realPath(prefix + "/bin/snt"));
    for (const char* file : {"/share/man/man1/snt.1", "/share/doc/zuzorezud/README.md",
                             "/share/doc/zuzorezud/LICENSE"})
        EXPECT_TRUE(tree.exists("prefix" + std::string(file))) << file;
    EXPECT_NE(tree.readFile("prefix/share/doc/zuzorezud/LICENSE").find("MIT"), std::string::npos);
    // The systemd user units, as many as the sources have; a NAME.in names the installed snt.
    for (std::string unit : filesIn(SNT_SOURCE_DIR "/contrib/systemd")) {
        SCOPED_TRACE(unit);
        const bool templated = unit.size() > 3 && unit.substr(unit.size() - 3) == ".in";
        if (templated) unit.resize(unit.size() - 3);
        ASSERT_TRUE(tree.exists("prefix/lib/systemd/user/" + unit));
        const std::string text = tree.readFile("prefix/lib/systemd/user/" + unit);
        EXPECT_EQ(text.find("@SNT_BINDIR@"), std::string::npos);
        if (templated && text.find("ExecStart=") != std::string::npos) {
            EXPECT_NE(text.find("ExecStart=" + prefix + "/bin/snt"), std::string::npos) << text;
        }
    }

    // Two starts of the installed program, found on the PATH, from two directories, with
    // nothing set but HOME, PATH and TERM.
    tree.makeDirectory("home");
    tree.makeDirectory("one");
    tree.makeDirectory("two");
    const std::string start = "env -i HOME=" + test::quoted(tree.path("home")) +
                              " PATH=" + test::quoted(prefix + "/bin") +
                              ":/usr/bin:/bin TERM=\"$TERM\" snt";
    test::TmuxPane pane;
    ASSERT_TRUE(pane.start(tree, "cd one && " + start + " 2>../one.err; echo $? > ../one.status\n" +
                                     "cd ../two && " + start +
                                     " 2>../two.err; echo $? > ../two.status\nexec sleep 30\n"));
    // The first start: no configuration yet, so the dialog offers the home, and saves there.
    ASSERT_TRUE(pane.shows("Scan directory")) << pane.screen();
    EXPECT_NE(pane.row(3).find("Y:\\"), std::string::npos) << pane.screen();
    ASSERT_TRUE(pane.typeKey("C-Enter")) << pane.screen();
    ASSERT_TRUE(pane.shows("Configuration File Has Been Saved.")) << pane.screen();
    ASSERT_TRUE(pane.typeKey("Escape"));
    ASSERT_TRUE(pane.shows("(Y/N)")) << pane.screen();
    pane.sendKey("Y");
    ASSERT_TRUE(test::eventually([&] { return tree.exists("one.status"); }));
    EXPECT_EQ(tree.readFile("one.status"), "0\n") << tree.readFile("one.err");

    // The second start finds it: straight to the main menu.
    ASSERT_TRUE(pane.shows("X -> Exit")) << pane.screen();
    EXPECT_EQ(pane.screen().find("Scan directory"), std::string::npos) << pane.screen();
    ASSERT_TRUE(pane.typeKey("Escape"));
    ASSERT_TRUE(pane.shows("(Y/N)")) << pane.screen();
    pane.sendKey("Y");
    ASSERT_TRUE(test::eventually([&] { return tree.exists("two.status"); }));
    EXPECT_EQ(tree.readFile("two.status"), "0\n") << tree.readFile("two.err");

    const std::string home = "home/.local/share/snt/";
    EXPECT_EQ(tree.readFile(home + "SNT.CFG").size(), configRecordSize);
    EXPECT_EQ(test::fieldOf(tree.readFile(home + "SNT.CFG"), ConfigField::ScanDirectory), "Y:\\");
    EXPECT_FALSE(tree.exists("one/SNT.CFG"));
    EXPECT_FALSE(tree.exists("two/SNT.CFG"));
    EXPECT_EQ(realPath(tree.path(home + "SNT.EXE")), realPath(prefix + "/bin/snt"));
    EXPECT_EQ(realPath(tree.path(home + "SNTLIST.COM")),
              realPath(prefix + "/libexec/snt/SNTLIST.COM"));
}

} // namespace
} // namespace snt
