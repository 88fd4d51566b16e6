#include <gtest/gtest.h>

#include <string>

#include "tracker/directory_key.h"
#include "tracker/snapshot_checks.h"
#include "tracker/snapshot_entries.h"

namespace snt {
namespace {

// The paths a scan writes into a directory line, and paths it never writes, which a tracker file
// from outside may hold all the same (a report would print them).
TEST(ScannedPath, IsADrivePathOfDosNamesOrADeepDirectorysKey) {
    const std::string deep =
        "C:\\USR\\SHARE\\DOC\\PYTHON3\\HTML\\LIBRARY\\ASYNCIO\\STREAMS\\EXAMPLES\\";
    // Every character DOS allows in a name, in names of eight and extensions of three.
    const std::string signs = "C:\\!#$%&'()\\-@^_`{}~\\0123456.789\\";
    const std::string letters = "C:\\ABCDEFGH.IJK\\LMNOPQRS\\TUVWXYZ\\";
    // Keys whose 45 characters end inside a name, just after its dot, just after a "\".
    const std::string base = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\"; // 39 characters
    const std::string cutInName = directoryKey(base + "EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\");
    const std::string cutAfterDot = directoryKey(base + "EEEEE.TX\\FFFFFFFF\\GGGGGGGG\\");
    const std::string cutAfterSlash = directoryKey(base + "EEEEE\\FFFFFFFF\\GGGGGGGG\\");
    EXPECT_EQ(cutInName.substr(39, 7), "EEEEEE|");
    EXPECT_EQ(cutAfterDot.substr(39, 7), "EEEEE.|");
    EXPECT_EQ(cutAfterSlash.substr(39, 7), "EEEEE\\|");
    struct Case {
        std::string path;
        bool scanned;
    };
    const Case cases[] = {
        {"C:\\", true},
        {"Z:\\", true},
        {"C:\\DOS\\UTIL\\", true},
        {"C:\\PROGRA~1\\XT_~ZI4A.H\\", true},
        {"C:\\A.B\\AB\\ABCDEFGH.ABC\\", true},
        {signs, true},
        {letters, true},
        {std::string("C:\\") + std::string(8, 'X') + "\\" + std::string(8, 'X') + "\\" +
             std::string(8, 'X') + "\\" + std::string(8, 'X') + "\\" + std::string(8, 'X') + "\\" +
             std::string(8, 'X') + "\\X\\",
         true}, // exactly 60 characters: no space after it
        {directoryKey(deep), true},
        {directoryKey(deep, 1), true},
        {directoryKey(deep, 255), true},
        {cutInName, true},
        {cutAfterDot, true},
        {cutAfterSlash, true},
        // No drive, or not "X:\".
        {"/etc/", false},
        {"\\ETC\\", false},
        {"..\\..\\ETC\\", false},
        {"c:\\DOS\\", false},
        {"1:\\DOS\\", false},
        {"C:DOS\\", false},
        {"C:/DOS/", false},
        {"C:", false},
        {"", false},
        // Names no scan makes.
        {"C:\\..\\..\\ETC\\", false},
        {"C:\\.\\", false},
        {"C:\\DOS\\\\", false},
        {"C:\\DOS", false},
        {"C:\\dos\\", false},
        {"C:\\ABCDEFGHI\\", false},
        {"C:\\A.ABCD\\", false},
        {"C:\\A.B.C\\", false},
        {"C:\\.BASHRC\\", false},
        {"C:\\A.\\", false},
        {"C:\\A+B\\", false},
        {"C:\\A|B\\", false},
        {"C:\\A\"B\\", false},
        {"C:\\A\x7F\\", false},
        {"C:\\A\xE9\\", false},
        // Something after the path's end.
        {"C:\\DOS\\ X", false},
        {"C:\\DOS\\" + std::string(40, ' ') + "\\", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_LE(c.path.size(), 60u);
        const DirectoryEntry entry = test::makeDirectoryEntry(c.path);
        EXPECT_EQ(isScannedPath(entry.bytes.data()), c.scanned);
    }

    // Keys that are not of the form.
    const std::string key = directoryKey(deep);
    std::string shortDigits = key;
    shortDigits[58] = ' ';
    std::string lowerDigit = key;
    lowerDigit[50] = 'a';
    std::string noBackslash = key;
    noBackslash[59] = '|';
    std::string badStart = key;
    badStart.replace(0, 3, "..\\");
    std::string longName = key;
    longName.replace(3, 4, "USRX"); // C:\USRXSHARE\...
    for (const std::string& bad : {shortDigits, lowerDigit, noBackslash, badStart, longName}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(isScannedPath(test::makeDirectoryEntry(bad).bytes.data()));
    }
}

} // namespace
} // namespace snt
