// The settings file's lines: what they set, and the lines it cannot use, each named with the
// file and its line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/platform/settings_file.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

// Checks how the text of a settings file becomes entries, and how the file is found and read.
// parseSettingsFile takes a path and the text and gives back entries, each with its setting, value
// and line, or one error that begins with the path and the line. The tests of lines touch no disk,
// so this path is just a label for their messages. settingsFilePathOf works the path out from
// environment strings, and readSettingsFile reads real files under a temporary tree and reports
// bad lines in the same form.
const std::string path = "/home/me/.config/snt/snt.conf";

// Values as systemd's EnvironmentFile reads them, wherever the file takes the line.
TEST(SettingsFile, ALineSetsItsValueAsSystemdWouldReadIt) {
    struct Case {
        std::string line;
        MachineSetting setting;
        std::string value;
    };
    // Backslashes are doubled once more for C++, so read each line as the file holds it. Outside
    // quotes a doubled backslash stands for one; inside single quotes a backslash is plain text.
    // Inside double quotes a backslash goes away before $, `, " or another backslash and stays
    // before other characters. So the file's "\$\`\\\x" gives $`\\x: one backslash from the pair,
    // one kept before the x.
    const Case cases[] = {
        {"SNT_VIDEO=mono", MachineSetting::Video, "mono"},
        {" \tSNT_VIDEO = mono \t", MachineSetting::Video, "mono"},
        {"SNT_VIDEO=mono\r", MachineSetting::Video, "mono"}, // a file with CR LF lines
        {"SNT_CLOCK=1993-05-04 10:00", MachineSetting::Clock, "1993-05-04 10:00"},
        {"SNT_DRIVES=C=/home/me;D=/srv/data:network", MachineSetting::Drives,
         "C=/home/me;D=/srv/data:network"},
        {"SNT_PATH='Y:\\;C:\\BIN'", MachineSetting::Path, "Y:\\;C:\\BIN"},
        {"SNT_PATH=\"Y:\\;C:\\BIN\"", MachineSetting::Path, "Y:\\;C:\\BIN"},
        {"SNT_PATH=Y:\\\\;C:\\\\BIN", MachineSetting::Path, "Y:\\;C:\\BIN"},
        {"SNT_PATH=  'C:\\ ONE'  ", MachineSetting::Path, "C:\\ ONE"},
        // Quotes inside a plain value are the value's own.
        {"SNT_LPT1=|lp -d \"Office 2\"", MachineSetting::Lpt1, "|lp -d \"Office 2\""},
        {"SNT_LPT1=\"|lp -d \\\"Office 2\\\"\"", MachineSetting::Lpt1, "|lp -d \"Office 2\""},
        {"SNT_LPT1=\"\\$\\`\\\\\\x\"", MachineSetting::Lpt1, "$`\\\\x"},
        {"SNT_LPT1='it\"s'", MachineSetting::Lpt1, "it\"s"},
        // No expansion, and "#" after the start of a line is no comment.
        {"SNT_LPT2=$HOME/print#1", MachineSetting::Lpt2, "$HOME/print#1"},
        {"SNT_LPT2=/srv/gr\xc3\xbcn", MachineSetting::Lpt2, "/srv/gr\xc3\xbcn"},
        {"SNT_LPT2=", MachineSetting::Lpt2, ""},
        {"SNT_LPT2=''", MachineSetting::Lpt2, ""},
        {"SNT_MEMORY=640", MachineSetting::Memory, "640"},
        {"SNT_THREADS=0", MachineSetting::Threads, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SettingsFileResult result = parseSettingsFile(path, c.line + "\n");
        ASSERT_EQ(result.error, "");
        // ASSERT leaves the test here, because the checks below index entry 0 and would read past
        // the end of an empty list.
        ASSERT_EQ(result.file.entries.size(), 1u);
        EXPECT_EQ(result.file.entries[0].setting, c.setting);
        EXPECT_EQ(result.file.entries[0].value, c.value);
        EXPECT_EQ(result.file.entries[0].line, 1);
    }
}

TEST(SettingsFile, BlankLinesAndCommentsAreIgnoredAndLinesAreCountedFromOne) {
    SettingsFileResult result =
        parseSettingsFile(path, "# The PC at home\n\n   \n\t# drives\r\nSNT_DRIVES=C=/home/me\n"
                                "SNT_VIDEO=vga");
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(result.file.present);
    ASSERT_EQ(result.file.entries.size(), 2u);
    EXPECT_EQ(result.file.entries[0].line, 5);
    EXPECT_EQ(result.file.entries[1].line, 6); // the last line needs no line end
    EXPECT_EQ(result.file.entries[1].value, "vga");
    EXPECT_EQ(parseSettingsFile(path, "").file.entries.size(), 0u);
}

// A line it cannot use is named with the file and its number, in one line that cannot act on a
// terminal.
TEST(SettingsFile, ALineItCannotUseIsNamedWithTheFileAndTheLine) {
    struct Case {
        std::string line;
        const char* says;
    };
    // In the file's "C:\BIN\" the last backslash escapes the quote after it, so the value never
    // closes. The case with a zero byte states its length, 15, because a plain literal would end
    // at the zero and leave the usable line SNT_VIDEO=mo. ED A0 80 would decode to D800h, which
    // UTF-8 does not allow.
    const Case cases[] = {
        {"SNT_DRIVE=C=/home/me", "unknown setting \"SNT_DRIVE\" (the settings are SNT_DRIVES,"},
        {"snt_video=mono", "unknown setting \"snt_video\""},
        {"NO_COLOR=1", "unknown setting \"NO_COLOR\""},
        {"export SNT_VIDEO=mono", "unknown setting \"export SNT_VIDEO\""},
        {"=mono", "unknown setting \"\""},
        {"SNT_VIDEO", "\"SNT_VIDEO\" is not NAME=value"},
        {"; a comment as systemd has them", "is not NAME=value"},
        {"SNT_PATH=C:\\BIN", "SNT_PATH: a single backslash outside quotes"},
        {"SNT_PATH=C:\\", "SNT_PATH: a single backslash outside quotes"},
        {"SNT_PATH='C:\\BIN", "SNT_PATH: the quote ' is not closed on this line"},
        {"SNT_PATH=\"C:\\BIN\\\"", "SNT_PATH: the quote \" is not closed on this line"},
        {"SNT_PATH='C:\\BIN' # the path", "something follows the value's closing quote"},
        {"SNT_PATH='C:\\'BIN", "something follows the value's closing quote: \"BIN\""},
        {"SNT_VIDEO=mo\x1b[2Jno", "a control character (\\x1B) in the line"},
        {"SNT_VIDEO=mono\rvga", "a control character (\\x0D) in the line"},
        {std::string("SNT_VIDEO=mo\0no", 15), "a control character (\\x00) in the line"},
        {"SNT_LPT1=/srv/gr\xfcn", "bytes that are not UTF-8 text"},
        {"SNT_LPT1=/srv/\xed\xa0\x80", "bytes that are not UTF-8 text"}, // a surrogate
        {"SNT_VIDEO=vga", "SNT_VIDEO is set already, on line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The line is the third, after a comment and a line that sets SNT_VIDEO.
        SettingsFileResult result =
            parseSettingsFile(path, "# mine\nSNT_VIDEO=mono\n" + c.line + "\nSNT_MEMORY=64\n");
        EXPECT_EQ(result.error.rfind(path + ":3: ", 0), 0u) << result.error;
        EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
        // Errors quote parts of the line, so an ESC or a CR has to appear spelled out as \x1B or
        // \x0D. The cast keeps bytes above 7Fh from counting as negative where char is signed.
        for (char ch : result.error)
            EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20) << result.error;
    }
}

TEST(SettingsFile, ItsPlaceFollowsTheXdgRules) {
    struct Case {
        std::vector<std::string> environment;
        std::string path;
    };
    // An absolute XDG_CONFIG_HOME replaces both HOME and .config, and a trailing slash is not
    // doubled. When neither variable gives an absolute directory the path is empty, which
    // readSettingsFile accepts as having no settings.
    const Case cases[] = {
        {{"HOME=/home/me"}, "/home/me/.config/snt/snt.conf"},
        {{"HOME=/home/me/"}, "/home/me/.config/snt/snt.conf"},
        {{"HOME=/home/me", "XDG_CONFIG_HOME=/etc/me/"}, "/etc/me/snt/snt.conf"},
        // An empty or relative XDG_CONFIG_HOME is ignored.
        {{"HOME=/home/me", "XDG_CONFIG_HOME="}, "/home/me/.config/snt/snt.conf"},
        {{"HOME=/home/me", "XDG_CONFIG_HOME=config"}, "/home/me/.config/snt/snt.conf"},
        {{"XDG_CONFIG_HOME=/"}, "/snt/snt.conf"},
        {{}, ""},
        {{"HOME=relative"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settingsFilePathOf(c.environment), c.path)
            << (c.environment.empty() ? "nothing" : c.environment.back());
}

TEST(SettingsFile, AFileThatIsNotThereSetsNothingAndOneThatCannotBeReadStops) {
    test::TempTree tree;
    // The directory snt is missing too. The result still carries the path that was asked for.
    SettingsFileResult missing = readSettingsFile(tree.path("snt/snt.conf"));
    EXPECT_EQ(missing.error, "");
    EXPECT_FALSE(missing.file.present);
    EXPECT_EQ(missing.file.path, tree.path("snt/snt.conf"));
    // A file stands where a directory is needed, so the system's error is another one than for a
    // missing file; both must count as no settings file.
    tree.writeFile("not-a-directory");
    EXPECT_EQ(readSettingsFile(tree.path("not-a-directory/snt.conf")).error, "");
    EXPECT_EQ(readSettingsFile("").error, "");

    tree.makeDirectory("snt.conf");
    EXPECT_EQ(readSettingsFile(tree.path("snt.conf")).error,
              tree.path("snt.conf") + ": the settings file cannot be read: it is a directory");
    // Opening a FIFO for reading normally blocks until a writer comes. None comes here, so a
    // reader that opened it plainly would hang the test.
    tree.makeFifo("fifo.conf"); // never waited on
    EXPECT_NE(readSettingsFile(tree.path("fifo.conf")).error.find("it is not a file"),
              std::string::npos);

    tree.writeFile("good.conf", "SNT_VIDEO=mono\nSNT_PATH=C:\\BIN\n");
    SettingsFileResult bad = readSettingsFile(tree.path("good.conf"));
    EXPECT_EQ(bad.error.rfind(tree.path("good.conf") + ":2: SNT_PATH: ", 0), 0u) << bad.error;
}

} // namespace
} // namespace snt
