#include <gtest/gtest.h>

#include <map>
#include <set>

#include "shell/command_contexts.h"
#include "shell/platform/short_name.h"
#include "tracker/directory_key.h"
#include "tracker/drive_scan.h"
#include "tracker/scan_fixture.h"
#include "tracker/stop_signal.h"

namespace snt {
namespace {

// Tracker files keep these keys for ever: the form and the hash are pinned here.
TEST(DirectoryKey, IsTheStartOfThePathTheMarkerAndThirteenDigitsOfItsHash) {
    const std::string path =
        "C:\\USR\\SHARE\\DOC\\PYTHON3~1\\HTML\\LIBRARY\\ASYNCIO\\STREAMS\\EXAMPLES\\";
    ASSERT_EQ(path.size(), 65u);
    EXPECT_EQ(directoryKey(path),
              "C:\\USR\\SHARE\\DOC\\PYTHON3~1\\HTML\\LIBRARY\\ASYNC|1V9G7H3AL95E9\\");
    EXPECT_EQ(directoryKey(path, 1),
              "C:\\USR\\SHARE\\DOC\\PYTHON3~1\\HTML\\LIBRARY\\ASYNC|2NYL792IWUGSM\\");
    EXPECT_EQ(directoryPathHash("", 0), 0xCBF29CE484222325ull); // FNV-1a's offset basis
    EXPECT_EQ(directoryPathHash("a", 0), 0xAF63DC4C8601EC8Cull);
    // The marker is no character of a DOS name, so no path is ever read as a key.
    EXPECT_FALSE(isShortNameCharacter(directoryKeyMarker));
    EXPECT_TRUE(isDirectoryKey(directoryKey(path)));
    EXPECT_FALSE(isDirectoryKey(path.substr(0, 60)));
}

class DeepTreeTest : public ::testing::Test {
protected:
    DeepTreeTest() {
        // C:\LEVEL001\ ... \LEVEL006\ is 57 characters; AB\ below it makes 60, ABC\ 61.
        std::string relative;
        for (int level = 1; level <= 12; ++level) {
            char name[16];
            std::snprintf(name, sizeof name, "LEVEL%03d", level);
            relative += (relative.empty() ? "" : "/") + std::string(name);
            tree.makeDirectory(relative);
            tree.writeFile(relative + "/FILE.TXT", std::to_string(level));
            if (level == 6) {
                tree.makeDirectory(relative + "/AB");
                tree.makeDirectory(relative + "/ABC");
                tree.writeFile(relative + "/ABC/IN_ABC.TXT");
            }
        }
        // Two directories whose keys share their first 45 characters.
        tree.makeDirectory(relative + "/ALPHA");
        tree.makeDirectory(relative + "/BETA");
        tree.writeFile(relative + "/ALPHA/IN_ALPHA.TXT");
        tree.writeFile(relative + "/BETA/IN_BETA.TXT");
        program = test::makeProgram(tree);
    }
    void scanAndFinish() {
        for (RecordTable* table : {&program->scan.directoryTable, &program->scan.fileTable})
            if (table->exists()) program->recordTables.freeTable(*table);
        StopSignal stop(program->bios);
        ASSERT_EQ(scanDrives(scanContext(*program, stop)), ScanResult::Completed);
        finishScan(program->scan, program->screen, program->flags.quietMode != 0);
    }

    test::TempTree tree;
    std::unique_ptr<Program> program;
};

TEST_F(DeepTreeTest, EveryDirectoryAndFileIsRecordedUnderAStableKeyWhenItsPathIsTooLong) {
    scanAndFinish();
    const std::vector<std::string> paths = test::pathsOf(*program, program->scan.directoryTable);
    ASSERT_EQ(paths.size(), 1u + 12 + 2 + 2);
    // The directories too deep for the field by their keys, from the tree's own real paths:
    // the scan keeps none of them once it is listed.
    std::map<std::string, std::string> realPathOfKey;
    auto add = [&](const std::string& real) {
        if (real.size() > 60) realPathOfKey[directoryKey(real)] = real;
    };
    std::string chain = "C:\\";
    for (int level = 1; level <= 12; ++level) {
        char name[16];
        std::snprintf(name, sizeof name, "LEVEL%03d\\", level);
        chain += name;
        add(chain);
        if (level == 6)
            for (const char* below : {"AB\\", "ABC\\"})
                add(chain + below);
    }
    for (const char* below : {"ALPHA\\", "BETA\\"})
        add(chain + below);
    EXPECT_TRUE(program->scan.longDirectories.empty());
    EXPECT_EQ(program->scan.longDirectoryCount, 9u);
    std::set<std::string> distinct(paths.begin(), paths.end());
    EXPECT_EQ(distinct.size(), paths.size());
    std::size_t keys = 0;
    for (const std::string& path : paths) {
        if (!isDirectoryKey(path)) {
            EXPECT_LE(path.size(), 60u);
            continue;
        }
        ++keys;
        ASSERT_EQ(path.size(), 60u) << path;
        ASSERT_EQ(realPathOfKey.count(path), 1u) << path;
        const std::string& real = realPathOfKey[path];
        EXPECT_GT(real.size(), 60u);
        EXPECT_EQ(path, directoryKey(real));
        EXPECT_EQ(path.substr(0, 45), real.substr(0, 45));
    }
    // LEVEL007 to LEVEL012, ABC, ALPHA and BETA; AB fits exactly.
    EXPECT_EQ(keys, 9u);
    const std::string level6 = "C:\\LEVEL001\\LEVEL002\\LEVEL003\\LEVEL004\\LEVEL005\\LEVEL006\\";
    EXPECT_NE(std::find(paths.begin(), paths.end(), level6 + "AB\\"), paths.end());

    // Every file is linked to the directory that holds it, key or not.
    std::map<std::string, std::string> directoryOfFile;
    for (const auto& record : test::recordsOf(*program, program->scan.fileTable)) {
        FileEntry file;
        std::copy(record.begin(), record.end(), file.bytes.begin());
        const std::string& path = paths.at(file.directoryPosition() - 1);
        const std::string real = isDirectoryKey(path) ? realPathOfKey[path] : path;
        std::string name(file.name());
        directoryOfFile[name.substr(0, name.find(' ')) + " in " + real] = real;
    }
    EXPECT_EQ(directoryOfFile.size(), 12u + 3);
    const std::string deepest =
        level6 + "LEVEL007\\LEVEL008\\LEVEL009\\LEVEL010\\LEVEL011\\LEVEL012\\";
    EXPECT_EQ(directoryOfFile.count("IN_ALPHA.TXT in " + deepest + "ALPHA\\"), 1u);
    EXPECT_EQ(directoryOfFile.count("IN_BETA.TXT in " + deepest + "BETA\\"), 1u);
    EXPECT_EQ(directoryOfFile.count("IN_ABC.TXT in " + level6 + "ABC\\"), 1u);
    EXPECT_EQ(directoryOfFile.count("FILE.TXT in " + deepest), 1u);

    // The same tree scanned again gives the same bytes.
    const auto directories = test::recordsOf(*program, program->scan.directoryTable);
    const auto files = test::recordsOf(*program, program->scan.fileTable);
    scanAndFinish();
    EXPECT_EQ(test::recordsOf(*program, program->scan.directoryTable), directories);
    EXPECT_EQ(test::recordsOf(*program, program->scan.fileTable), files);
}

} // namespace
} // namespace snt
