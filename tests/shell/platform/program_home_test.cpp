/*
 * Checks, on real files in a temporary tree, that the program finds its own files and prepares a
 * home directory that DOS programs see as drive Y:. The tests build a tree, turn an environment
 * into settings, hand these to prepareProgramHome and then look at the links and files left on
 * disk. Preparing must come before a Dos is built from the settings, because it also fills in
 * their Y: drive.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/platform/machine_settings.h"
#include "shell/platform/program_home.h"
#include "support/dos_fixture.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

// readlink writes no terminating zero, so the string is built from the returned length. A missing
// path or a plain file gives an empty string, which cannot equal a link's expected target.
std::string linkTarget(const std::string& path) {
    char target[PATH_MAX];
    ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    return length < 0 ? "" : std::string(target, static_cast<std::size_t>(length));
}

MachineSettings settingsWithHome(const test::TempTree& tree, const std::string& data) {
    MachineSettingsResult result =
        readMachineSettings({"XDG_DATA_HOME=" + data, "SNT_DRIVES=C=" + tree.root()}, tree.root());
    EXPECT_EQ(result.error, "");
    return result.settings;
}

TEST(ProgramHome, TheFirstStartMakesItAndLinksTheProgramsFilesIntoIt) {
    test::TempTree tree;
    // An install: bin/snt, and libexec/snt with the viewer and the SNT.EXE link.
    tree.makeDirectory("bin");
    tree.writeFile("bin/snt");
    tree.makeDirectory("libexec");
    tree.makeDirectory("libexec/snt");
    tree.writeFile("libexec/snt/SNTLIST.COM");
    // A relative target counts from the link's own directory: libexec/snt/../../bin/snt is
    // bin/snt.
    tree.makeSymlink("../../bin/snt", "libexec/snt/SNT.EXE");
    ProgramFiles files = findProgramFiles(tree.path("bin/snt"), "../libexec/snt");
    EXPECT_EQ(files.program, tree.path("libexec/snt/SNT.EXE"));
    EXPECT_EQ(files.viewer, tree.path("libexec/snt/SNTLIST.COM"));

    // Neither share nor share/deeper exists yet, so the parents must be made along with snt.
    MachineSettings settings = settingsWithHome(tree, tree.path("share/deeper"));
    ASSERT_EQ(prepareProgramHome(settings, files), "");
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("share/deeper/snt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(linkTarget(tree.path("share/deeper/snt/SNT.EXE")), files.program);
    EXPECT_EQ(linkTarget(tree.path("share/deeper/snt/SNTLIST.COM")), files.viewer);

    // Y:\ leads the DOS PATH, so the program finds itself and its viewer there.
    settings.hostEnvironment = {"PATH=" + tree.path("bin")};
    Dos dos(settings);
    EXPECT_EQ(dos.dosPathVariable(), "Y:\\;C:\\BIN");
    // 27h asks for read-only, hidden, system and archive files too, but not for directories.
    EXPECT_EQ(test::namesOf(test::searchAll(dos, "Y:\\*.*", 0x27)),
              (std::vector<std::string>{"SNT.EXE", "SNTLIST.COM"}));
    EXPECT_TRUE(dos.isRemovable('Y' - 'A' + 1).carry()); // a network drive
}

TEST(ProgramHome, LaterStartsPointTheLinksAtTheProgramThatRunsAndLeaveTheUsersFiles) {
    test::TempTree tree;
    tree.makeDirectory("build");
    tree.writeFile("build/snt");
    tree.writeFile("build/SNTLIST.COM");
    // In the build, the files are beside the program; the install's place is missing.
    ProgramFiles files = findProgramFiles(tree.path("build/snt"), "../libexec/snt");
    EXPECT_EQ(files.program, tree.path("build/snt")); // no SNT.EXE there: the program itself
    EXPECT_EQ(files.viewer, tree.path("build/SNTLIST.COM"));
    EXPECT_EQ(findProgramFiles(tree.path("elsewhere/snt"), "x").viewer, "");

    tree.makeDirectory("snt");
    // The link dangles: a check that follows it would find nothing there, while making a new link
    // under the same name would still fail.
    tree.makeSymlink("/gone/SNT.EXE", "snt/SNT.EXE"); // from an install since removed
    tree.writeFile("snt/SNTLIST.COM", "the user's own viewer");
    tree.writeFile("snt/SNT.CFG", "kept");
    MachineSettings settings = settingsWithHome(tree, tree.root());
    ASSERT_EQ(prepareProgramHome(settings, files), "");
    EXPECT_EQ(linkTarget(tree.path("snt/SNT.EXE")), files.program);
    EXPECT_EQ(tree.readFile("snt/SNTLIST.COM"), "the user's own viewer");
    EXPECT_EQ(tree.readFile("snt/SNT.CFG"), "kept");
    EXPECT_EQ(tree.list("snt").size(), 3u); // nothing left behind
    // Again: nothing to do.
    ASSERT_EQ(prepareProgramHome(settings, files), "");
    EXPECT_EQ(linkTarget(tree.path("snt/SNT.EXE")), files.program);
}

TEST(ProgramHome, ItsDriveIsTheRealDirectoryAndAFailureNamesIt) {
    test::TempTree tree;
    tree.makeDirectory("real");
    tree.makeSymlink(tree.path("real"), "data");
    MachineSettings settings = settingsWithHome(tree, tree.path("data"));
    ASSERT_EQ(prepareProgramHome(settings, {}), "");
    // The root is the path resolved through the data link. The index counts from 0, so Y is 24
    // here, while the DOS drive number given to isRemovable is 25.
    EXPECT_EQ(settings.drives['Y' - 'A'].hostRoot, tree.path("real/snt"));
    EXPECT_TRUE(tree.exists("real/snt"));

    // A plain file where a directory is needed makes the creation fail, whatever the user's
    // rights.
    tree.writeFile("file");
    MachineSettings blocked = settingsWithHome(tree, tree.path("file"));
    std::string error = prepareProgramHome(blocked, {});
    EXPECT_NE(error.find(tree.path("file/snt")), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);

    // Y: mapped by hand is the user's drive: nothing is made in it.
    MachineSettings own =
        readMachineSettings({"XDG_DATA_HOME=" + tree.path("x"), "SNT_DRIVES=Y=" + tree.root()},
                            tree.root())
            .settings;
    // Both paths exist, so it is the hand-made mapping alone that keeps the links from being made.
    ASSERT_EQ(prepareProgramHome(own, {tree.path("file"), tree.path("file")}), "");
    EXPECT_FALSE(tree.exists("SNT.EXE"));
    EXPECT_FALSE(tree.exists("x"));
}

} // namespace
} // namespace snt
