/*
 * Checks the DOS services a program gets from a Dos object, other than directory searches. Each
 * Dos is built from settings in NAME=value form and a host directory, then asked through its
 * DOS-style calls, and the answers are compared with DOS values or with the state of a temporary
 * host tree. Results carry either a value or an error, read through value, error, ok() or carry().
 * The packing tests call free functions and a DosTimePacker instead, and one of them changes the
 * process-wide TZ and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/platform/short_name.h"
#include "support/dos_fixture.h"

namespace snt {
namespace {

using test::TempTree;

// Turns each single zero into a line break and stops at the first pair of zeros, so the bytes A=1,
// 0, B=2, 0, 0 give two lines with no break after the last. The count word and program path behind
// the pair are left out.
std::string environmentVariables(const std::vector<std::uint8_t>& block) {
    // NAME=value\0 ... \0\0: the variables, one per line.
    std::string text;
    // Comparing i + 1 with the size keeps the look at the next byte in bounds, and an empty block
    // gives an empty text.
    for (std::size_t i = 0; i + 1 < block.size() && !(block[i] == 0 && block[i + 1] == 0); ++i)
        text.push_back(block[i] == 0 ? '\n' : static_cast<char>(block[i]));
    return text;
}

TEST(DosDrives, CurrentDriveAndDirectoryComeFromTheHostDirectory) {
    TempTree tree;
    tree.makeDirectory("data");
    tree.makeDirectory("data/Long Folder Name");
    tree.makeDirectory("work");
    auto dos = test::makeDos({"SNT_DRIVES=C=" + tree.path("work") + ";D=" + tree.path("data")},
                             tree.path("data/Long Folder Name"));
    // Two numberings meet here: currentDrive and selectDrive count from A: as 0, while
    // currentDirectory and isRemovable count from A: as 1 and take 0 for the current drive. So D:
    // is 3 here and 3 + 1 below, and a plain 3 below is C:.
    EXPECT_EQ(dos->currentDrive(), 3); // D:, which holds the host directory
    EXPECT_EQ(dos->currentDirectory(0).value, hashedShortName("Long Folder Name", 0));
    EXPECT_EQ(dos->currentDirectory(3 + 1).value, dos->currentDirectory(0).value);
    EXPECT_EQ(dos->currentDirectory(3).value, ""); // C:, at its root
    EXPECT_EQ(dos->currentDirectory(26).error, dos_error::invalidDrive);
    // A path without a drive or root starts there.
    tree.writeFile("data/Long Folder Name/here.txt", "x");
    EXPECT_EQ(dos->hostPathOf("HERE.TXT").value_or(""),
              tree.path("data/Long Folder Name/here.txt"));

    // The answer is 26 although only C: and D: are mapped, so it cannot be used to count the
    // usable drives.
    EXPECT_EQ(dos->selectDrive(2), 26);
    EXPECT_EQ(dos->currentDrive(), 2);
    dos->selectDrive(20); // not mapped: stays
    EXPECT_EQ(dos->currentDrive(), 2);
}

TEST(DosDrives, DefaultMapIsTheCurrentDirectoryAsCAndTheHostRootAsZ) {
    TempTree tree;
    auto dos = test::makeDos({}, tree.root());
    EXPECT_EQ(dos->currentDrive(), 2);
    EXPECT_EQ(dos->currentDirectory(0).value, "");
    EXPECT_EQ(dos->isRemovable(3).value, 1);   // C: fixed
    EXPECT_TRUE(dos->isRemovable(26).carry()); // Z: network
    EXPECT_EQ(dos->hostPathOf("Z:\\").value_or(""), "/");
}

TEST(DosDrives, RemovableCheckAnswersForEachDriveType) {
    TempTree tree;
    tree.makeDirectory("a");
    tree.makeDirectory("n");
    auto dos = test::makeDos({"SNT_DRIVES=C=" + tree.root() + ";A=" + tree.path("a") +
                              ":removable;N=" + tree.path("n") + ":network"},
                             tree.root());
    // For a drive that can answer, 0 means removable and 1 means fixed. A network drive gives an
    // error instead, so carry has to be looked at before the value.
    EXPECT_EQ(dos->isRemovable(1).value, 0);
    EXPECT_TRUE(dos->isRemovable(1).ok());
    EXPECT_EQ(dos->isRemovable(3).value, 1);
    EXPECT_TRUE(dos->isRemovable(0).ok()); // the current drive
    EXPECT_TRUE(dos->isRemovable(14).carry());
    EXPECT_EQ(dos->isRemovable(2).error, dos_error::invalidDrive); // B: not there
}

TEST(DosCriticalError, EmptyRemovableDriveAsksTheHandlerAndRetryWorksOnceItIsThere) {
    TempTree tree;
    // The host directory is deliberately not created yet: a removable drive whose directory is
    // missing acts as a drive with no disk in it.
    std::string floppy = tree.path("floppy");
    auto dos =
        test::makeDos({"SNT_DRIVES=C=" + tree.root() + ";A=" + floppy + ":removable"}, tree.root());
    // Without a handler of the program's, a device fault fails the call.
    EXPECT_EQ(test::searchAll(*dos, "A:\\*.*").firstError, dos_error::failedOnCriticalError);

    std::vector<CriticalError> calls;
    // The first Retry finds the directory still missing, so the handler is asked again. The second
    // call creates it before answering, and the search that was waiting then succeeds, which makes
    // two calls in all.
    dos->setCriticalErrorHandler([&](const CriticalError& error) {
        calls.push_back(error);
        if (calls.size() == 1) return CriticalAnswer::Retry; // door still open
        tree.makeDirectory("floppy");                        // the user closes the door
        tree.writeFile("floppy/disk.txt", "on the floppy");
        return CriticalAnswer::Retry;
    });
    test::Search search = test::searchAll(*dos, "A:\\*.*");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].drive, 0);
    EXPECT_EQ(calls[0].code, critical_code::notReady);
    EXPECT_TRUE(calls[0].diskError);
    EXPECT_EQ(test::namesOf(search), (std::vector<std::string>{"DISK.TXT"}));

    // With its directory gone the drive is not ready again, this time for opening and creating a
    // file rather than for searching.
    tree.remove("floppy/disk.txt");
    tree.remove("floppy");
    dos->setCriticalErrorHandler([](const CriticalError&) { return CriticalAnswer::Fail; });
    EXPECT_EQ(dos->openFile("A:\\DISK.TXT", 0).error, dos_error::failedOnCriticalError);
    EXPECT_EQ(dos->createFile("A:\\NEW.TXT").error, dos_error::failedOnCriticalError);
}

TEST(DosClock, DateAndTimeRunFromTheSetting) {
    auto dos = test::makeDos({"SNT_CLOCK=1993-05-04 23:59"}, "/");
    // The clock runs on from the setting, so the checks stop at the minute; seconds would depend
    // on how fast the test runs.
    DosDate date = dos->getDate();
    DosTime time = dos->getTime();
    EXPECT_EQ(date.year, 1993);
    EXPECT_EQ(date.month, 5);
    EXPECT_EQ(date.day, 4);
    EXPECT_EQ(date.dayOfWeek, 2); // a Tuesday
    EXPECT_EQ(time.hour, 23);
    EXPECT_EQ(time.minute, 59);
}

TEST(DosClock, PackingClampsAndDropsTheOddSecond) {
    std::vector<std::pair<std::int64_t, PackedDateTime>> cases;
    // A date word is (year - 1980) << 9 | month << 5 | day, so 0x0021 is 1980-01-01, the earliest
    // date it can hold.
    EXPECT_EQ(packDosDateTime(-5).date, 0x0021);
    EXPECT_EQ(packDosDateTime(-5).time, 0);
    PackedDateTime last = packDosDateTime(1LL << 40);
    // The other end is 2107-12-31 23:59:58: year 127 after 1980, and 29 units of two seconds.
    EXPECT_EQ(last.date, (127 << 9) | (12 << 5) | 31);
    EXPECT_EQ(last.time, (23 << 11) | (59 << 5) | 29);
    // One second apart within a two-second unit give the same time word.
    std::int64_t noon = 741787200; // 1993-07-04 12:00:00 UTC, some local time
    EXPECT_EQ(packDosDateTime(noon).time, packDosDateTime(noon + 1).time);
    EXPECT_NE(packDosDateTime(noon).time, packDosDateTime(noon + 2).time);
}

// Packing many times with each day's offset remembered gives what packing each one alone gives:
// in the machine's own zone, in zones with summer time, with offsets of a quarter or half hour,
// with a day skipped, and with leap seconds, across the clamped ends of the DOS range.
TEST(DosClock, PackingManyTimesGivesWhatPackingEachGives) {
    const char* saved = std::getenv("TZ");
    // The text is copied because the setenv and unsetenv calls below may invalidate what getenv
    // returned. Afterwards the pointer only tells whether TZ was set at all.
    const std::string before = saved != nullptr ? saved : "";
    std::vector<std::int64_t> times;
    // The fixed seed gives the same times on each run, so a failure can be repeated.
    std::mt19937_64 random(11);
    // The range runs from 1966 to 2115, past both ends of the DOS range of 1980 to 2107.
    std::uniform_int_distribution<std::int64_t> anyTime(-100000000, 4600000000LL);
    for (int i = 0; i < 20000; ++i)
        times.push_back(anyTime(random));
    // Every ten minutes around changes of offset (2021-03-14 and 2021-11-07 in New York, 2011-12-29
    // in Apia) and the ends of the range.
    for (std::int64_t start : {1615600000LL, 1636200000LL, 1325000000LL, 315400000LL, 4354000000LL})
        for (std::int64_t t = start; t < start + 3 * 86400; t += 600)
            times.push_back(t);
    for (const char* zone :
         {"", "UTC", "America/New_York", "Europe/London", "Australia/Lord_Howe", "America/St_Johns",
          "Asia/Kathmandu", "Pacific/Apia", "right/Europe/Berlin"}) {
        // Zones the host has no data for are skipped: the C library would not reject the name but
        // use UTC, and the zone would seem tested.
        if (*zone != '\0' &&
            ::access((std::string("/usr/share/zoneinfo/") + zone).c_str(), R_OK) != 0)
            continue;
        SCOPED_TRACE(zone);
        if (*zone == '\0')
            ::unsetenv("TZ");
        else
            ::setenv("TZ", zone, 1);
        ::tzset();
        // Made anew for each zone, after tzset, because the offsets a packer remembers hold only
        // for the zone they were worked out in.
        DosTimePacker packer;
        for (std::int64_t t : times) {
            PackedDateTime many = packer.pack(t), one = packDosDateTime(t);
            ASSERT_EQ(many.date, one.date) << t;
            ASSERT_EQ(many.time, one.time) << t;
        }
    }
    if (saved != nullptr)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(DosMemory, BlocksAreHandedOutWithinTheLimitAndGivenBack) {
    auto dos = test::makeDos({"SNT_MEMORY=64"}, "/");
    std::vector<std::uint16_t> segments;
    for (int i = 0; i < 13; ++i) { // 13 x 4,800 bytes fit in 64 KiB
        // The size is in paragraphs of 16 bytes: 300 make 4,800. Thirteen blocks take 62,400 of
        // the 65,536 bytes, and the 3,136 left are too few for another.
        DosResult<std::uint16_t> block = dos->allocateMemory(300);
        ASSERT_TRUE(block.ok()) << i;
        segments.push_back(block.value);
        std::uint8_t* bytes = dos->memoryAt(block.value);
        ASSERT_NE(bytes, nullptr);
        bytes[0] = static_cast<std::uint8_t>(i);
        // Writing the last byte as well as the first makes overlapping blocks likely to show when
        // the numbers are read back after the loop.
        bytes[4799] = 0xEE;
    }
    EXPECT_EQ(dos->allocateMemory(300).error, dos_error::insufficientMemory);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(dos->memoryAt(segments[i])[0], i);
    ASSERT_TRUE(dos->freeMemory(segments[5]).ok());
    EXPECT_EQ(dos->memoryAt(segments[5]), nullptr);
    // Freeing twice is tried before the next allocation, which might be given the same segment and
    // make the number valid again.
    EXPECT_EQ(dos->freeMemory(segments[5]).error, dos_error::invalidMemoryBlock);
    EXPECT_TRUE(dos->allocateMemory(300).ok());
}

TEST(DosEnvironment, PathVariableIsTheDosPath) {
    TempTree tree;
    tree.makeDirectory("bin");
    tree.makeDirectory("Long Tools");
    // With SNT_PATH given, its value also replaces the host's PATH in the block, in the same place
    // among the variables.
    auto given = test::makeDos({"SNT_PATH=C:\\SNT;C:\\BIN", "HOME=/home/me", "PATH=/usr/bin"}, "/");
    EXPECT_EQ(environmentVariables(given->environmentBlock()),
              "SNT_PATH=C:\\SNT;C:\\BIN\nHOME=/home/me\nPATH=C:\\SNT;C:\\BIN");

    auto translated =
        test::makeDos({"PATH=" + tree.path("bin") + ":/usr/bin:" + tree.path("Long Tools"),
                       "SNT_DRIVES=C=" + tree.root()},
                      tree.root());
    EXPECT_EQ(translated->dosPathVariable(),
              "C:\\BIN;C:\\" + hashedShortName("Long Tools", 0)); // /usr/bin is on no drive
    // After the variables: the count word 1 and the program's path.
    const std::vector<std::uint8_t>& block = translated->environmentBlock();
    // Stops on the first zero of the closing pair, so the count word is at end + 2, low byte
    // first.
    std::size_t end = 0;
    while (end + 1 < block.size() && !(block[end] == 0 && block[end + 1] == 0))
        ++end;
    ASSERT_LT(end + 3, block.size());
    EXPECT_EQ(block[end + 2], 1);
    EXPECT_EQ(block[end + 3], 0);
}

TEST(DosPrograms, ChildRunsWithHostPathsAndReportsItsExitCode) {
    TempTree tree;
    tree.writeFile("Report File.rpt", "report");
    // The script writes each argument on a line of its own, then its PATH, into args.txt beside
    // itself. The exit code 3 differs from 0 so that a lost code is noticed.
    tree.writeFile("show.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
                              "echo \"$PATH\" >> \"$(dirname \"$0\")/args.txt\"\nexit 3\n");
    ::chmod(tree.path("show.sh").c_str(), 0755);
    auto dos = test::makeDos(tree, {"PATH=/usr/bin:/bin"});
    int released = 0, reclaimed = 0;
    dos->setConsoleHandover([&] { ++released; }, [&] { ++reclaimed; });
    std::string report = "C:\\" + hashedShortName("Report File.rpt", 0);
    // The command tail has the DOS form, with a leading space and a closing carriage return.
    // Neither may reach the child's arguments.
    ASSERT_TRUE(
        dos->execute("C:\\SHOW.SH", " " + report + " /plain\r", dos->environmentBlock()).ok());
    EXPECT_EQ(dos->childExitCode(), 3);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(reclaimed, 1);
    // The host name holds a space and still arrives as one argument. The switch /plain is passed
    // on as it is, and the child sees the host's PATH, not the DOS one from the block.
    EXPECT_EQ(tree.readFile("args.txt"),
              tree.path("Report File.rpt") + "\n/plain\n/usr/bin:/bin\n");

    EXPECT_EQ(dos->execute("C:\\MISSING.COM", "", dos->environmentBlock()).error,
              dos_error::fileNotFound);
    tree.writeFile("plain.txt", "not a program");
    // The file exists but is no program; only the failure is checked, not which error it gives.
    EXPECT_TRUE(dos->execute("C:\\PLAIN.TXT", "", dos->environmentBlock()).carry());
}

TEST(DosConsole, StringOutputStopsAtTheDollar) {
    auto dos = test::makeDos({}, "/");
    ::testing::internal::CaptureStdout();
    // DOS strings end at a dollar sign, which is not printed itself.
    dos->writeString("SNT: done\r\n$ not this");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "SNT: done\r\n");
}

TEST(DosConsole, ExitActionsRunOnceInReverseOrder) {
    auto dos = test::makeDos({}, "/");
    std::string order;
    dos->addExitAction([&] { order += "a"; });
    dos->addExitAction([&] { order += "b"; });
    dos->runExitActions();
    // The second run must find nothing left to do; otherwise the order would read baba.
    dos->runExitActions();
    EXPECT_EQ(order, "ba");
    // EXPECT_EXIT runs the call in a child process, so the test program itself goes on.
    EXPECT_EXIT(dos->terminate(8), ::testing::ExitedWithCode(8), "");
}

} // namespace
} // namespace snt
