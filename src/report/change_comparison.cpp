#include "report/change_comparison.h"

#include <algorithm>

#include "screen/message_lines.h"
#include "shell/platform/dos.h"
#include "tracker/snapshot_checks.h"
#include "tracker/stop_signal.h"

namespace snt {

bool isExecutableName(const FileEntry& entry) {
    const std::string_view name = entry.name();
    const std::size_t dot = name.substr(0, 9).find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = name.substr(dot + 1, 3);
    for (std::size_t e = 0; e < executableExtensions.size(); e += 3)
        if (extension == executableExtensions.substr(e, 3)) return true;
    return false;
}

std::string damagedTrackerMessage(std::string_view trackerName) {
    return " Error: Tracker File " + std::string(trackerName) + (trackerName.empty() ? "" : " ") +
           "Is Damaged. The Report Is Incomplete.";
}

namespace {

// A tracker file comes from outside: it may be damaged, cut short or no tracker file at all. The
// walk takes an entry only when it is what the program itself writes (snapshot_checks.h), and
// stops at the first one that is not, so that it never reads outside a table, never hands a
// handler a directory it did not find, and never reports a wrong difference from a section out
// of order. A line is 24 bytes and CR LF; a section that ends inside a line is damaged. The newer
// side is checked alike.
//
// A line out of place is in order with the line before it or with the one after it, not both:
// one swapped line would otherwise be taken for a file added or removed, and every file between
// its place and its own with it. So each side reads one entry ahead, and an entry is used only
// once the entry after it has been taken and found in order with it (or the side has ended, or
// could not be read further: a read error says nothing against the entry in hand).

bool isModified(FileEntryView tracker, FileEntryView current, bool compareAttributes) {
    if (compareAttributes && tracker.attribute() != current.attribute()) return true;
    return !std::ranges::equal(tracker.stamp(), current.stamp());
}

enum class Take : std::uint8_t { Taken, End, ReadError, Damaged };

// One side: the entry in hand with its directory, and the entry after it, taken and checked
// against it before the one in hand is used.
struct Side {
    explicit Side(const RecordTable& directories) : check(directories) {}

    FileEntryView entry;
    DirectoryEntryView directory;
    FileEntryView nextEntry;
    DirectoryEntryView nextDirectory;
    Take next = Take::End; // how the entry after the one in hand was taken
    FileEntryCheck check;
};

class Pass {
public:
    Pass(const ComparisonContext& context, const ChangeHandlers& handlers)
        : dos_(context.dos), messages_(context.messages), stop_(context.stop),
          comparison_(context.comparison), handlers_(handlers),
          tracker_(comparison_.trackerDirectories), current_(*comparison_.directories) {}

    PassEnd run();

private:
    bool escaped() const { return stop_.seen(); }
    PassEnd failed(Take take);
    PassEnd trackerUsedUp();
    PassEnd currentUsedUp(bool trackerInHand);
    Take seekFileSection();
    Take takeTracker() { return take(tracker_); }
    Take takeCurrent() { return take(current_); }
    // The entry after the one in hand becomes the one in hand, once the entry after it is taken.
    Take take(Side& side);
    Take readTrackerAhead();
    Take readCurrentAhead();
    // The next entry's directory found, when the entry and the directory are sound and the entry
    // sorts after the one in hand.
    bool accept(Side& side);
    void modified();
    void added();
    void missing();

    Dos& dos_;
    MessageLines& messages_;
    const StopSignal& stop_;
    ChangeComparison& comparison_;
    const ChangeHandlers& handlers_;
    // The tracker line in hand and the one after it, in turn.
    std::array<std::array<std::uint8_t, fileLineSize>, 2> lines_{};
    std::uint32_t nextFile_ = 0;
    Side tracker_;
    Side current_;
};

// The handlers get copies, as the working records they are.
void Pass::modified() {
    handlers_.onModified(tracker_.entry.copy(), current_.entry.copy(), current_.directory.copy());
}
void Pass::added() {
    handlers_.onNew(current_.entry.copy(), current_.directory.copy());
}
void Pass::missing() {
    handlers_.onMissing(tracker_.entry.copy(), tracker_.directory.copy());
}

PassEnd Pass::run() {
    if (Take seek = seekFileSection(); seek != Take::Taken) return failed(seek);
    current_.next = readCurrentAhead();
    tracker_.next = readTrackerAhead();

    Take current = takeCurrent();
    if (current == Take::End) return currentUsedUp(false);
    if (current != Take::Taken) return failed(current);
    bool trackerInHand = false;
    for (;;) {
        if (!trackerInHand) {
            // Escape is looked at before each tracker line is read: a new file taken while a
            // tracker entry is in hand is still compared with that entry.
            if (escaped()) return PassEnd::Escaped;
            Take read = takeTracker();
            if (read == Take::End) return trackerUsedUp();
            if (read != Take::Taken) return failed(read);
            trackerInHand = true;
        }
        int order =
            compareByPath(tracker_.entry, tracker_.directory, current_.entry, current_.directory);
        bool takeNextCurrent = false;
        if (order < 0) {
            missing();
            trackerInHand = false;
        } else if (order > 0) {
            added();
            takeNextCurrent = true;
        } else {
            if (isModified(tracker_.entry, current_.entry, comparison_.compareAttributes != 0))
                modified();
            trackerInHand = false;
            takeNextCurrent = true;
        }
        if (takeNextCurrent) {
            Take next = takeCurrent();
            if (next == Take::End) return currentUsedUp(trackerInHand);
            if (next != Take::Taken) return failed(next);
        }
    }
}

PassEnd Pass::failed(Take take) {
    if (take == Take::ReadError) {
        messages_.postMessage(trackerReadErrorMessage);
        return PassEnd::ReadError;
    }
    messages_.postMessage(damagedTrackerMessage(comparison_.trackerName));
    return PassEnd::Damaged;
}

// The current entry in hand and every one after it are new.
PassEnd Pass::trackerUsedUp() {
    for (;;) {
        if (escaped()) return PassEnd::Escaped;
        added();
        Take next = takeCurrent();
        if (next == Take::End) return PassEnd::Finished;
        if (next != Take::Taken) return failed(next);
    }
}

// The tracker entry in hand, if it was not matched, and every one after it are missing.
PassEnd Pass::currentUsedUp(bool trackerInHand) {
    for (;;) {
        if (!trackerInHand) {
            // Escape is looked at before each tracker line is read: a new file taken while a
            // tracker entry is in hand is still compared with that entry.
            if (escaped()) return PassEnd::Escaped;
            Take read = takeTracker();
            if (read == Take::End) return PassEnd::Finished;
            if (read != Take::Taken) return failed(read);
        }
        missing();
        trackerInHand = false;
    }
}

// The two bytes before the file section are the separator; reading them leaves the file at the
// section's first line.
Take Pass::seekFileSection() {
    if (comparison_.fileSectionOffset < sectionSeparator.size()) return Take::Damaged;
    DosResult<std::uint32_t> seek =
        dos_.seekFile(comparison_.trackerHandle, seek_origin::start,
                      comparison_.fileSectionOffset - std::uint32_t{sectionSeparator.size()});
    if (seek.carry()) return Take::ReadError;
    std::array<std::uint8_t, 2> separator{};
    DosResult<std::uint16_t> read =
        dos_.readFile(comparison_.trackerHandle, separator.data(), separator.size());
    if (read.carry()) return Take::ReadError;
    if (read.value != separator.size() || separator != sectionSeparator) return Take::Damaged;
    return Take::Taken;
}

// Damage in the entry after the one in hand ends the pass before that one is used: it could not
// be checked. The end of the side, or a read error, comes once the entry in hand is used.
Take Pass::take(Side& side) {
    if (side.next != Take::Taken) return side.next;
    side.entry = side.nextEntry;
    side.directory = side.nextDirectory;
    side.next = &side == &tracker_ ? readTrackerAhead() : readCurrentAhead();
    return side.next == Take::Damaged ? Take::Damaged : Take::Taken;
}

// One read of one 26-byte line, into the buffer the line in hand does not use.
Take Pass::readTrackerAhead() {
    std::array<std::uint8_t, fileLineSize>& line =
        lines_[tracker_.entry.bytes() == lines_[0].data() ? 1 : 0];
    DosResult<std::uint16_t> read =
        dos_.readFile(comparison_.trackerHandle, line.data(), line.size());
    if (read.carry()) return Take::ReadError;
    if (read.value == 0) return Take::End;
    if (read.value != line.size() || line[fileEntrySize] != '\r' || line[fileEntrySize + 1] != '\n')
        return Take::Damaged;
    tracker_.nextEntry = FileEntryView(line.data());
    return accept(tracker_) ? Take::Taken : Take::Damaged;
}

// The file table in order, each record where it stands.
Take Pass::readCurrentAhead() {
    const std::uint8_t* record = comparison_.files->recordAt(nextFile_);
    if (record == nullptr) return Take::End;
    ++nextFile_;
    current_.nextEntry = FileEntryView(record);
    return accept(current_) ? Take::Taken : Take::Damaged;
}

bool Pass::accept(Side& side) {
    side.nextDirectory = side.check.take(side.nextEntry);
    return static_cast<bool>(side.nextDirectory);
}

} // namespace

PassEnd compareTracker(const ComparisonContext& context, const ChangeHandlers& handlers) {
    const ChangeComparison& comparison = context.comparison;
    if (comparison.directories == nullptr || comparison.files == nullptr) return PassEnd::Finished;
    return Pass(context, handlers).run();
}

} // namespace snt
