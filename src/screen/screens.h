/*
 * Gives the rest of the program its compile-time names for screen records, with no record bytes
 * here: a handle is passed to showScreen, screenRecord or screenName, and the bytes are listed by
 * screenTable. The order of the handles carries meaning, because findScreen and screensWithId go
 * through records of equal id in this order.
 */
#pragma once
// Every window of the program, one handle per screen record. Screen ids are not unique (several
// records share one), so code names a record by its handle; the id is in each record.

#include <cstddef>
#include <cstdint>

namespace snt {

// Values run from 0 without gaps, so moving a handle changes its number and may change which
// record a lookup by id finds first. The id beside each handle is a note the compiler doesn't
// check against the record.
enum class Screen : std::uint8_t {
    ColourBackground,        // 00301
    MonochromeBackground,    // 00195
    MainMenu,                // 00300
    ExitQuestion,            // 00302
    NoticeLine,              // 00317
    MessageLine,             // 00312
    CriticalError,           // 00082
    HelpPage1,               // 00342
    HelpPage2,               // 00343
    HelpPage3,               // 00344
    HelpPage4,               // 00345
    HelpPage5,               // 00346
    InformationPage1,        // 00359
    InformationPage2,        // 00360
    FilesRangeNotice,        // 00340
    InfoLine,                // 00033
    RequiredFieldBlank,      // 00049
    NotANumber,              // 00004
    NumberTooLarge,          // 00005
    NumberBelowMinimum,      // 00050
    ValueNotAllowed,         // 00060
    MemoryError,             // 00041
    TrackerBufferRefused,    // 00081
    TableAlreadyOpen,        // 00042
    TableNotReleased,        // 00043
    TableNotOpen,            // 00046
    ScanProgress,            // 00304
    CreateDialog,            // 00303
    ReplaceTrackerQuestion,  // 00320
    DirectoryList,           // 00305
    SortingNotice,           // 00307
    CreateDirectoryQuestion, // 00319
    EraseList,               // 00334
    // Shares 00335 with PrinterChoice; standing earlier, it is the one findScreen(335) returns.
    EraseConfirm,            // 00335
    ChangesDialog,           // 00321
    ChangesPick,             // 00323
    SecondPick,              // 00333
    ChangesScanning,         // 00324
    // First of six handles with 00315, so findScreen(315) stops here and the five after it are
    // reached by handle or through screensWithId.
    ReportNotCreated,        // 00315
    ReplaceReportQuestion,   // 00322
    ReportProgress,          // 00309
    ReportTitle,             // 00310
    ReportWriteFailed,       // 00331
    PrinterChoice,           // 00335
    // The five handles from here on share 00338, and findScreen(338) gives this one.
    PrintFileNotOpened,      // 00338
    PrinterError,            // 00338
    PrintFileNotRead,        // 00338
    Lpt1NotConnected,        // 00338
    Lpt2NotConnected,        // 00338
    PrintingNotice,          // 00186
    ViewerFound,             // 00325
    ViewerStartCode,         // 00326
    ViewerNotFound,          // 00329
    ViewerCover,             // 00135
    ViewerStartFailed,       // 00139
    ConfigDialog,            // 00313
    ViewerMissing,           // 00314
    DirectoryMissing,        // 00315
    DirectoryUnreadable,     // 00315
    HostPathInField,         // 00315
    HostPathTooLong,         // 00315
    HostPathOnNoDrive,       // 00315
    DriveListBad,            // 00316
    PageLengthBad,           // 00316
    ConfigLengthWrong,       // 00318
    // Not a window: it must stay last, so that its value equals the number of handles before it.
    Count
};

// With ColourBackground at 0 and ConfigLengthWrong at 64, this is 65; it follows by itself when a
// handle is added before Count.
inline constexpr std::size_t screenCount = static_cast<std::size_t>(Screen::Count);

} // namespace snt
