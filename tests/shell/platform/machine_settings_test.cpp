/*
 * Checks how the program's settings are read from environment strings, from the text of a settings
 * file and from built-in defaults. Most tests hand readMachineSettings a list of NAME=value
 * strings and a directory that relative paths start from, then look at either the error or the
 * settings that come back. The file's settings reach it already parsed, through fileOf, while the
 * last test goes through loadMachineSettings, which finds and reads the file on disk itself. Host
 * directories come from a TempTree made in each test, so the results do not hang on the machine's
 * own directories.
 */
#include <gtest/gtest.h>

#include "shell/platform/dos.h"
#include "shell/platform/machine_settings.h"
#include "support/temp_tree.h"

namespace snt {
namespace {

// Each value here must be refused with an error that starts with the variable's name, so the user
// knows which setting to mend.
TEST(MachineSettings, BadSettingsAreNamedInOneLine) {
    test::TempTree tree;
    tree.writeFile("file");
    struct Case {
        std::string variable;
        const char* named;
    };
    // The drive cases cover an unknown type, a plain file as the root (refused for a removable
    // drive too), a missing directory, a name of two letters, a drive given twice and a digit as
    // the letter. The clock cases include a day that February lacks, the last minute before 1980,
    // where DOS dates begin, and hour 24. For threads, 65 is the first count above the limit of
    // 64.
    const Case cases[] = {
        {"SNT_DRIVES=C=" + tree.root() + ":floppy", "SNT_DRIVES"},
        {"SNT_DRIVES=C=" + tree.path("file"), "SNT_DRIVES"},
        {"SNT_DRIVES=C=" + tree.path("missing"), "SNT_DRIVES"},
        {"SNT_DRIVES=C=" + tree.path("file") + ":removable", "SNT_DRIVES"},
        {"SNT_DRIVES=CC=" + tree.root(), "SNT_DRIVES"},
        {"SNT_DRIVES=C=" + tree.root() + ";C=/", "SNT_DRIVES"},
        {"SNT_DRIVES=1=/", "SNT_DRIVES"},
        {"SNT_CLOCK=yesterday", "SNT_CLOCK"},
        {"SNT_CLOCK=1993-02-30 10:00", "SNT_CLOCK"},
        {"SNT_CLOCK=1979-12-31 23:59", "SNT_CLOCK"},
        {"SNT_CLOCK=1993-05-04 24:00", "SNT_CLOCK"},
        {"SNT_MEMORY=lots", "SNT_MEMORY"},
        {"SNT_MEMORY=-5", "SNT_MEMORY"},
        {"SNT_VIDEO=cga", "SNT_VIDEO"},
        {"SNT_THREADS=many", "SNT_THREADS"},
        {"SNT_THREADS=-1", "SNT_THREADS"},
        {"SNT_THREADS=65", "SNT_THREADS"},
        {"SNT_THREADS=1000000", "SNT_THREADS"},
    };
    for (const Case& c : cases) {
        MachineSettingsResult result = readMachineSettings({c.variable}, tree.root());
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with test. A value accepted by mistake leaves the error empty and fails here too.
        EXPECT_EQ(result.error.rfind(c.named, 0), 0u) << c.variable << " -> " << result.error;
        EXPECT_EQ(result.error.find('\n'), std::string::npos);
    }
}

// No byte of a message may act on the terminal: no control character, no C1 control.
bool harmless(const std::string& message) {
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto c = static_cast<unsigned char>(message[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c >= 0x80 && c < 0xC2) return false; // C1 controls alone, or UTF-8 continuations
        // U+0080 to U+009F are written in UTF-8 as C2 followed by 80 to 9F, so the second byte
        // decides: C2 9B is refused, while C2 A0 and above pass.
        if (c == 0xC2 && i + 1 < message.size() &&
            static_cast<unsigned char>(message[i + 1]) < 0xA0)
            return false; // C1 controls in UTF-8
        // Steps over the rest of a UTF-8 sequence, the loop's own increment taking the last step.
        // For C3 BC, i moves on by 1 here and by 1 in the loop, so BC is not met on its own and
        // refused as a stray continuation byte.
        if (c >= 0xC2) i += c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    }
    return true;
}

TEST(MachineSettings, ABadValueIsShownEscapedAndCutOnOneLine) {
    test::TempTree tree;
    // To a terminal this would mean: set the window title to "owned", then clear the screen.
    // Printed raw in an error message, the value would act instead of being shown.
    const std::string title = "\x1b]0;owned\x07\x1b[2J";
    struct Case {
        std::string variable;
        std::string shows; // how the value appears in the message
    };
    // Escapes are tried in several forms: with ESC, with the lone C1 byte 9B, and with the same
    // control in UTF-8. Newline and tab become \n and \t, while other control bytes become \x with
    // two upper-case digits. The 5000 letters are cut to the first 60 followed by three dots. Some
    // literals are split in two because a \x escape takes in every hex digit after it: "\x9b"
    // directly followed by "31m" would be read as one larger number.
    const Case cases[] = {
        {"SNT_VIDEO=" + title, "\"\\x1B]0;owned\\x07\\x1B[2J\""},
        {"SNT_VIDEO=vga\ncolor", "\"vga\\ncolor\""},
        {"SNT_CLOCK=\x9b"
         "31m\t",
         "\"\\x9B31m\\t\""},
        {"SNT_MEMORY=\xc2\x9b"
         "2J",
         "\"\\xC2\\x9B2J\""},
        {"SNT_DRIVES=C=" + tree.root() + ":\x1b[2J\x07", "\"\\x1B[2J\\x07\""},
        {"SNT_DRIVES=C=/gr\xc3\xbcn/\x1b[1m", "/gr\xc3\xbcn/\\x1B[1m"}, // UTF-8 stays
        {"SNT_VIDEO=" + std::string(5000, 'v'), "\"" + std::string(60, 'v') + "...\""},
    };
    for (const Case& c : cases) {
        MachineSettingsResult result = readMachineSettings({c.variable}, tree.root());
        SCOPED_TRACE(result.error);
        EXPECT_NE(result.error.find(c.shows), std::string::npos);
        EXPECT_TRUE(harmless(result.error));
        // Bounds the whole message, not just the value in it, so that the 5000-letter case shows
        // the cut really happened.
        EXPECT_LT(result.error.size(), 160u);
    }
}

TEST(MachineSettings, DrivesTypesAndDefaults) {
    test::TempTree tree;
    tree.makeDirectory("d");
    // The odd spelling is deliberate: lower-case drive letters, and blanks around the entries,
    // must be accepted. The directory "none" is never created, which a removable drive allows,
    // whereas a fixed drive with a missing directory is an error.
    MachineSettingsResult given = readMachineSettings(
        {"SNT_DRIVES=c=" + tree.root() + "; D=d:network ;A=" + tree.path("none") + ":removable",
         "SNT_CLOCK=2000-02-29 08:05", "SNT_MEMORY=640", "SNT_VIDEO=mono"},
        tree.root());
    ASSERT_EQ(given.error, "");
    const MachineSettings& s = given.settings;
    // Drives are indexed by letter from A, so 0 is A:, 2 is C:, 3 is D: and 25 is Z:.
    EXPECT_EQ(s.drives[2].hostRoot, tree.root());
    EXPECT_EQ(s.drives[2].type, DriveType::Fixed);
    EXPECT_EQ(s.drives[3].hostRoot, tree.path("d")); // relative to the current directory
    EXPECT_EQ(s.drives[3].type, DriveType::Network);
    EXPECT_TRUE(s.drives[0].mapped); // a removable drive may have its door open
    EXPECT_EQ(s.drives[0].type, DriveType::Removable);
    // Z: is mapped by default, but a given SNT_DRIVES replaces the default C: and Z:.
    EXPECT_FALSE(s.drives[25].mapped);
    ASSERT_TRUE(s.clock.has_value());
    // 2000 is a leap year because it divides by 400, so the 29th of February must be accepted.
    EXPECT_EQ(s.clock->day, 29);
    EXPECT_EQ(s.memoryLimitKiB.value_or(0), 640u);
    EXPECT_EQ(s.video, "mono");

    // With nothing set, C: is the current directory as a fixed drive and Z: is the host's root as
    // a network drive. Clock and memory limit stay without a value rather than taking a made-up
    // one.
    MachineSettingsResult defaults = readMachineSettings({}, tree.root());
    ASSERT_EQ(defaults.error, "");
    EXPECT_EQ(defaults.settings.drives[2].hostRoot, tree.root());
    EXPECT_EQ(defaults.settings.drives[2].type, DriveType::Fixed);
    EXPECT_EQ(defaults.settings.drives[25].hostRoot, "/");
    EXPECT_EQ(defaults.settings.drives[25].type, DriveType::Network);
    EXPECT_FALSE(defaults.settings.clock.has_value());
    EXPECT_FALSE(defaults.settings.memoryLimitKiB.has_value());
}

TEST(MachineSettings, TheProgramsHomeIsDriveYBesideAnyOtherDrives) {
    test::TempTree tree;
    tree.makeDirectory("mine");
    struct Case {
        std::vector<std::string> environment;
        std::string home; // empty: Y: is not the home
        bool yMapped;
        std::string yRoot;
    };
    const std::string data = tree.path("data");
    // The home need not exist: "data" is never created, yet no error is expected. A trailing slash
    // in HOME, or a data directory of just "/", must not lead to a doubled slash. In the last case
    // Y: is mapped but is the user's own drive, so programHome stays empty.
    const Case cases[] = {
        {{"HOME=/home/me"}, "/home/me/.local/share/snt", true, "/home/me/.local/share/snt"},
        {{"HOME=/home/me/"}, "/home/me/.local/share/snt", true, "/home/me/.local/share/snt"},
        {{"HOME=/home/me", "XDG_DATA_HOME=" + data}, data + "/snt", true, data + "/snt"},
        // The XDG rules ignore an empty or relative XDG_DATA_HOME.
        {{"HOME=/home/me", "XDG_DATA_HOME="},
         "/home/me/.local/share/snt",
         true,
         "/home/me/.local/share/snt"},
        {{"HOME=/home/me", "XDG_DATA_HOME=data"},
         "/home/me/.local/share/snt",
         true,
         "/home/me/.local/share/snt"},
        {{"XDG_DATA_HOME=/"}, "/snt", true, "/snt"},
        // No home at all: no drive Y:.
        {{}, "", false, ""},
        {{"HOME=relative"}, "", false, ""},
        // SNT_DRIVES replaces C: and Z:, not Y:, unless it maps Y: itself.
        {{"HOME=/home/me", "SNT_DRIVES=C=" + tree.root()},
         "/home/me/.local/share/snt",
         true,
         "/home/me/.local/share/snt"},
        {{"HOME=/home/me", "SNT_DRIVES=Y=" + tree.path("mine")}, "", true, tree.path("mine")},
    };
    for (const Case& c : cases) {
        // The last variable is the one that sets most cases apart. Calling back() on an empty
        // vector is undefined, hence the check for the case with no environment.
        SCOPED_TRACE(c.environment.empty() ? "nothing" : c.environment.back());
        MachineSettingsResult result = readMachineSettings(c.environment, tree.root());
        ASSERT_EQ(result.error, "");
        const DriveMapping& y = result.settings.drives['Y' - 'A'];
        EXPECT_EQ(result.settings.programHome, c.home);
        EXPECT_EQ(y.mapped, c.yMapped);
        EXPECT_EQ(y.hostRoot, c.yRoot);
        if (!c.home.empty()) {
            EXPECT_EQ(y.type, DriveType::Network); // not scanned unless included
        }
    }
}

// SNT_THREADS: how many workers may read directories ahead of a walk, 0 none; without it, as
// many as the processors allow. The DOS layer takes the count.
TEST(MachineSettings, ThreadsGiveTheReadAheadItsWorkers) {
    test::TempTree tree;
    struct Case {
        const char* variable;
        unsigned threads;
    };
    // 0 and 64 are the two ends of the allowed range; blanks around the number and leading zeros
    // are accepted.
    for (const Case& c : {Case{"SNT_THREADS=0", 0}, Case{"SNT_THREADS=3", 3},
                          Case{"SNT_THREADS= 64 ", 64}, Case{"SNT_THREADS=007", 7}}) {
        SCOPED_TRACE(c.variable);
        MachineSettingsResult result = readMachineSettings({c.variable}, tree.root());
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.settings.readAheadThreads, c.threads);
        EXPECT_EQ(Dos(result.settings).readAheadThreads(), c.threads);
    }
    // A blank value counts as not set, which differs from 0: the setting stays without a value and
    // Dos falls back to its own default, whereas 0 means no workers.
    for (const char* unset : {"SNT_THREADS=", "SNT_THREADS= "}) {
        MachineSettingsResult result = readMachineSettings({unset}, tree.root());
        EXPECT_FALSE(result.settings.readAheadThreads.has_value()) << unset;
        EXPECT_EQ(Dos(result.settings).readAheadThreads(), Dos::defaultReadAheadThreads());
    }
}

// Parses the text without needing a file on disk; the path only serves to label the settings and
// errors. The check is an EXPECT because gtest's ASSERT macros return without a value and so
// cannot be used in a function that returns one.
SettingsFile fileOf(const std::string& path, const std::string& text) {
    SettingsFileResult read = parseSettingsFile(path, text);
    EXPECT_EQ(read.error, "");
    return read.file;
}

// Each setting comes from the environment when it is set there (even to nothing), else from the
// file, else its default; where each came from is kept for snt --settings.
TEST(MachineSettings, TheEnvironmentWinsOverTheFileOneSettingAtATime) {
    test::TempTree tree;
    tree.makeDirectory("pc");
    tree.makeDirectory("mine");
    const std::string path = tree.path("snt.conf");
    const SettingsFile file = fileOf(
        path, "SNT_DRIVES=C=" + tree.path("pc") +
                  "\nSNT_VIDEO=mono\nSNT_CLOCK=1993-05-04 10:00\nSNT_LPT1=" + tree.path("lpt1") +
                  "\nSNT_THREADS=2\n");
    // Video and LPT1 are set in both places, memory only here, and drives, clock and threads only
    // in the file. The current directory is "mine", so a C: that wrongly fell back to its default
    // would not pass for the file's "pc".
    MachineSettingsResult result = readMachineSettings(
        {"SNT_VIDEO=vga", "SNT_LPT1=", "SNT_MEMORY=640"}, tree.path("mine"), file);
    ASSERT_EQ(result.error, "");
    const MachineSettings& s = result.settings;
    EXPECT_EQ(s.drives['C' - 'A'].hostRoot, tree.path("pc"));
    EXPECT_FALSE(s.drives['Z' - 'A'].mapped); // the file's drives replace C: and Z:
    EXPECT_EQ(s.video, "vga");
    EXPECT_EQ(s.lpt1, ""); // set to nothing in the environment: not connected
    ASSERT_TRUE(s.clock.has_value());
    EXPECT_EQ(s.clock->hour, 10);
    EXPECT_EQ(s.memoryLimitKiB, 640u);
    EXPECT_EQ(s.readAheadThreads, 2u);
    EXPECT_EQ(s.settingsFile, path);
    EXPECT_TRUE(s.settingsFileRead);

    using Kind = SettingSource::Kind;
    struct Expected {
        MachineSetting setting;
        Kind kind;
        // Counted from 1 in the settings file; 0 when the value came from elsewhere.
        int line;
        std::string value;
    };
    for (const Expected& e :
         {Expected{MachineSetting::Drives, Kind::File, 1, "C=" + tree.path("pc")},
          Expected{MachineSetting::Video, Kind::Environment, 0, "vga"},
          Expected{MachineSetting::Clock, Kind::File, 3, "1993-05-04 10:00"},
          Expected{MachineSetting::Lpt1, Kind::Environment, 0, ""},
          Expected{MachineSetting::Memory, Kind::Environment, 0, "640"},
          Expected{MachineSetting::Threads, Kind::File, 5, "2"},
          Expected{MachineSetting::Path, Kind::Default, 0, ""},
          Expected{MachineSetting::Lpt2, Kind::Default, 0, ""}}) {
        // The enum's value indexes both the sources and the names, so the two arrays must keep the
        // enum's order.
        const SettingSource& source = s.sources[static_cast<std::size_t>(e.setting)];
        SCOPED_TRACE(machineSettingNames[static_cast<std::size_t>(e.setting)]);
        EXPECT_EQ(source.kind, e.kind);
        EXPECT_EQ(source.line, e.line);
        EXPECT_EQ(source.value, e.value);
    }
}

// A bad value in the file is named with the file and its line; and the file, read from any
// directory, must name host directories and printer files whole.
TEST(MachineSettings, ABadValueOfTheFileIsNamedWithTheFileAndItsLine) {
    test::TempTree tree;
    tree.makeDirectory("pc");
    const std::string path = tree.path("snt.conf");
    struct Case {
        std::string line;
        std::string says;
    };
    const Case cases[] = {
        {"SNT_VIDEO=cga", "SNT_VIDEO: \"cga\" is not color, mono or vga"},
        {"SNT_CLOCK=yesterday", "SNT_CLOCK: "},
        {"SNT_MEMORY=lots", "SNT_MEMORY: "},
        {"SNT_THREADS=65", "SNT_THREADS: \"65\" is not a number of threads from 0 to 64"},
        {"SNT_DRIVES=C=" + tree.path("missing"), "SNT_DRIVES: "},
        {"SNT_DRIVES=C=pc", "SNT_DRIVES: the host directory pc of drive C: must be written whole"},
        {"SNT_LPT2=printed.txt", "SNT_LPT2: the file printed.txt must be written whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MachineSettingsResult result =
            readMachineSettings({}, tree.root(), fileOf(path, "# mine\n" + c.line + "\n"));
        EXPECT_EQ(result.error.rfind(path + ":2: " + c.says, 0), 0u) << result.error;
    }
    // The same values from the environment: relative to the current directory, as always.
    MachineSettingsResult relative =
        readMachineSettings({"SNT_DRIVES=C=pc", "SNT_LPT2=printed.txt"}, tree.root());
    EXPECT_EQ(relative.error, "");
    // A command and an absolute file are fine in the file too.
    MachineSettingsResult commands = readMachineSettings(
        {}, tree.root(), fileOf(path, "SNT_LPT1=|lp -d office\nSNT_LPT2=" + tree.path("p") + "\n"));
    EXPECT_EQ(commands.error, "");
    EXPECT_EQ(commands.settings.lpt1, "|lp -d office");
}

TEST(MachineSettings, TheSettingsFileIsReadAtEveryStartFromWhereTheEnvironmentSays) {
    test::TempTree tree;
    tree.makeDirectory("config");
    tree.makeDirectory("config/snt");
    tree.makeDirectory("pc");
    // XDG_CONFIG_HOME decides here although HOME is set as well.
    const std::vector<std::string> environment{"HOME=" + tree.path("home"),
                                               "XDG_CONFIG_HOME=" + tree.path("config")};
    // A missing settings file is no error: the defaults apply, and the path where it was looked
    // for is still reported.
    MachineSettingsResult none = loadMachineSettings(environment, tree.root());
    ASSERT_EQ(none.error, "");
    EXPECT_FALSE(none.settings.settingsFileRead);
    EXPECT_EQ(none.settings.settingsFile, tree.path("config/snt/snt.conf"));
    EXPECT_EQ(none.settings.drives['C' - 'A'].hostRoot, tree.root());

    tree.writeFile("config/snt/snt.conf", "SNT_DRIVES=C=" + tree.path("pc") + "\n");
    // The same environment now gives other drives, so the file must be read anew at each call and
    // not remembered from the one before.
    MachineSettingsResult read = loadMachineSettings(environment, tree.root());
    ASSERT_EQ(read.error, "");
    EXPECT_TRUE(read.settings.settingsFileRead);
    EXPECT_EQ(read.settings.drives['C' - 'A'].hostRoot, tree.path("pc"));

    tree.writeFile("config/snt/snt.conf", "\nSNT_DRIVES " + tree.path("pc") + "\n");
    EXPECT_EQ(loadMachineSettings(environment, tree.root()).error,
              tree.path("config/snt/snt.conf") + ":2: \"SNT_DRIVES " + tree.path("pc") +
                  "\" is not NAME=value");
}

} // namespace
} // namespace snt
