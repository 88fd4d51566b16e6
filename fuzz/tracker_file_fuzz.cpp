// Arbitrary bytes as a tracker file: its directory section read into a table, then compared with
// a small fixed scan, pass after pass, and written as a report. Whatever the bytes, every handler
// gets an entry whose directory is the record it names in its own side's table and whose name
// and path are text (a tracker directory's path of a scan's form), no pass makes more calls than
// there are entries, and nothing waits for a key. A file that reads whole and passes the check of
// a second tracker file is, compared with itself, not a difference and no damage.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "report/change_comparison.h"
#include "report/report_file.h"
#include "shell/command_contexts.h"
#include "shell/program.h"
#include "tracker/snapshot_checks.h"
#include "tracker/stop_signal.h"
#include "tracker/tracker_file.h"

namespace snt {
namespace {

// Writes each input to FUZZ.SNT in a temporary directory that stands in as drive C:, then drives
// the program's own reader, comparison and report over it, aborting when a rule is broken. One
// harness, with one program object and a scan built once, serves all inputs, so a run has to put
// back what it changes: the tracker's directory table, the open handle, the comparison's pointers
// and the pending message. Handlers passed to the comparison send their entries to a shared check,
// which also counts the calls for the limit tested after each pass.
struct FixedScan {
    const char* path;
    // Ended by nullptr, where buildScan stops, so a directory can have at most three names unless
    // the array grows.
    const char* names[4];
};

// Paths in path order; names sorted within the file table below.
constexpr FixedScan fixedScan[] = {
    {"C:\\", {"AUTOEXEC.BAT", "COMMAND.COM", "IO.SYS", nullptr}},
    {"C:\\DOS\\", {"COMMAND.COM", "EDIT.EXE", "README", nullptr}},
    {"C:\\UTIL\\", {"A.COM", "README", "X.BIN", nullptr}},
};

class Harness {
public:
    Harness() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/snt-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so root_ takes the pattern only after the call.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
        // Drive C: is root_, so C:\FUZZ.SNT is the file that run writes there. The clock is fixed,
        // so it does not vary from run to run.
        MachineSettingsResult settings =
            readMachineSettings({"SNT_DRIVES=C=" + root_, "SNT_CLOCK=1993-05-04 09:05"}, root_);
        program_ = std::make_unique<Program>(std::move(settings.settings));
        // Aborting here turns what would be an endless wait into a crash, with the screen that
        // asked for the key on stderr.
        program_->bios.onKeyStarved([](const TextScreen& screen) -> std::uint16_t {
            std::fprintf(stderr, "a key wait during the report:\n%s\n", screen.text().c_str());
            std::abort();
        });
        // Needs the program's bios, so the program has to be made first.
        stop_ = std::make_unique<StopSignal>(program_->bios);
        buildScan();
        ConfigurationOptions& options = program_->configuration.options;
        options.detailedReport = 1;
        options.pageLength = 20;
        options.reportModified = options.reportNew = options.reportMissing = 1;
    }
    // The resets are explicit because members would otherwise be destroyed only after this body,
    // when the directory is already removed. The error_code form keeps a failed removal from
    // throwing out of the destructor. An abort skips all this and leaves the directory and its
    // FUZZ.SNT behind.
    ~Harness() {
        stop_.reset();
        program_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    void run(const std::uint8_t* data, std::size_t size);

private:
    void buildScan();
    void checkEntry(RecordTable& table, const FileEntry& entry, const DirectoryEntry& directory);
    void compareWithItself(std::uint16_t handle, std::uint32_t directoryCount);

    std::string root_;
    std::unique_ptr<Program> program_;
    // No key is ever pressed: the comparison and the report run to their ends.
    std::unique_ptr<StopSignal> stop_;
    // Files in the fixed scan, nine with the table above; part of the limit on calls.
    std::size_t fileCount_ = 0;
    // Raised by checkEntry and set to zero before each pass in run.
    std::size_t calls_ = 0;
};

void Harness::buildScan() {
    RecordTables& tables = program_->recordTables;
    ScanState& scan = program_->scan;
    tables.createTable(scan.directoryTable);
    tables.createTable(scan.fileTable);
    std::uint16_t position = 1;
    for (const FixedScan& directory : fixedScan) {
        DirectoryEntry entry;
        // The texts are copied without their terminators, so the spaces filled in first are what
        // pads them; the other fields must be set after the fill.
        entry.bytes.fill(' ');
        std::memcpy(entry.bytes.data(), directory.path, std::strlen(directory.path));
        entry.setNumber(static_cast<std::uint16_t>(position + 1));
        tables.appendRecord(scan.directoryTable, entry.bytes);
        for (const char* const* name = directory.names; *name != nullptr; ++name) {
            FileEntry file;
            file.bytes.fill(' ');
            std::memcpy(file.bytes.data(), *name, std::strlen(*name));
            file.setDirectoryPosition(position);
            file.bytes[file_entry::attribute] = 0x20;
            writeLe16(file.bytes.data() + file_entry::time, 0x4880);
            writeLe16(file.bytes.data() + file_entry::date, 0x1AA4);
            writeLe32(file.bytes.data() + file_entry::size,
                      static_cast<std::uint32_t>(position * 1000));
            tables.appendRecord(scan.fileTable, file.bytes);
            ++fileCount_;
        }
        ++position;
    }
    // Names were added directory by directory, so COMMAND.COM comes again after IO.SYS until this
    // sort. Only the file table may be reordered: moving directory records would break the
    // positions stored in the files.
    tables.sortTable(
        scan.fileTable, SortOrder::Ascending,
        [](const std::uint8_t* a, const std::uint8_t* b) { return compareFileEntries(a, b); });
}

// The table must be the one of the side the entry came from, since a position means nothing in the
// other side's table.
void Harness::checkEntry(RecordTable& table, const FileEntry& entry,
                         const DirectoryEntry& directory) {
    ++calls_;
    RecordTables& tables = program_->recordTables;
    DirectoryEntry stored;
    const std::uint16_t position = entry.directoryPosition();
    // Tested before the seek, so that a bad position gets its own message.
    if (position == 0 || position > table.recordCount) {
        std::fprintf(stderr, "a handler got an entry of a directory that is not there\n");
        std::abort();
    }
    // The seek chooses the record that the copy then reads. The whole record is compared, not just
    // its path.
    if (!tables.seekRecord(table, entry.directoryPosition()) ||
        !tables.copyNextRecord(table, stored.bytes) || stored.bytes != directory.bytes) {
        std::fprintf(stderr, "a handler got a directory its entry does not name\n");
        std::abort();
    }
    // Covers the first 60 bytes of the directory and the first 12 of the entry. Padding spaces
    // (0x20) and bytes above them pass; a zero byte aborts.
    for (std::size_t i = 0; i < 60; ++i)
        if (directory.bytes[i] < 0x20 || (i < 12 && entry.bytes[i] < 0x20)) std::abort();
    // The table's address tells the side. In run's passes only missing files bring the tracker's
    // table here.
    if (&table == &program_->report.comparison.trackerDirectories &&
        !isScannedPath(directory.bytes.data())) {
        std::fprintf(stderr, "a handler got a tracker directory no scan makes\n");
        std::abort();
    }
}

// The file as the newer side of its own comparison, when it reads whole and passes the check
// of a second tracker file.
void Harness::compareWithItself(std::uint16_t handle, std::uint32_t directoryCount) {
    Program& program = *program_;
    ChangeComparison& comparison = program.report.comparison;
    RecordTables& tables = program.recordTables;
    RecordTable files{fileEntrySize, 18};
    tables.createTable(files);
    // The check needs the files already read, so the order matters. If either step fails, nothing
    // is compared and the input is still accepted.
    if (readTrackerFiles(trackerFileContext(program), handle, directoryCount, files) ==
            TrackerRead::Read &&
        isSoundFileTable(comparison.trackerDirectories, files)) {
        // Both sides now use the same directory table, and the file table just read stands in for
        // the scan's.
        comparison.directories = &comparison.trackerDirectories;
        comparison.files = &files;
        ChangeHandlers handlers;
        handlers.onModified = [](const FileEntry&, const FileEntry&, const DirectoryEntry&) {
            std::abort();
        };
        handlers.onNew = [](const FileEntry&, const DirectoryEntry&) { std::abort(); };
        handlers.onMissing = [](const FileEntry&, const DirectoryEntry&) { std::abort(); };
        // The handlers catch a reported difference; this catches a pass that ends early without
        // reporting one.
        if (compareTracker(comparisonContext(program, *stop_), handlers) != PassEnd::Finished) {
            std::fprintf(stderr, "a sound second tracker file is damaged in the comparison\n");
            std::abort();
        }
    }
    // Pointed back at the scan before the table is freed, as files is local and the comparison
    // would otherwise keep a pointer to it.
    comparison.directories = &program.scan.directoryTable;
    comparison.files = &program.scan.fileTable;
    tables.freeTable(files);
}

void Harness::run(const std::uint8_t* data, std::size_t size) {
    {
        // Opening with "wb" cuts off the previous input, so a shorter one keeps no old tail. An
        // empty input is accepted, since zero bytes written equals its size. The file is closed
        // before the reader opens it, so that buffered bytes have reached it.
        std::FILE* file = std::fopen((root_ + "/FUZZ.SNT").c_str(), "wb");
        if (file == nullptr || std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
    }
    Program& program = *program_;
    ChangeComparison& comparison = program.report.comparison;
    RecordTables& tables = program.recordTables;
    tables.createTable(comparison.trackerDirectories);
    TrackerDirectories read = readTrackerDirectories(trackerFileContext(program), "C:\\FUZZ.SNT",
                                                     comparison.trackerDirectories);
    // A result that is neither Failed nor Read still goes through the passes and the report; only
    // Read goes on to the self-comparison.
    if (read.result != TrackerRead::Failed) {
        comparison.trackerHandle = read.handle;
        comparison.fileSectionOffset = fileSectionOffset(read.count);
        comparison.directories = &program.scan.directoryTable;
        comparison.files = &program.scan.fileTable;
        // An upper limit on the file lines the input can hold: whole lines, plus one for a partial
        // last line. Bytes of the directory section are counted too, so it is generous. An empty
        // input gives 1, which with the nine scan files allows 10 calls.
        const std::size_t lines = size / fileLineSize + 1;
        for (std::uint8_t attributes = 0; attributes < 2; ++attributes) {
            comparison.compareAttributes = attributes;
            ChangeHandlers handlers;
            handlers.onModified = [&](const FileEntry& tracker, const FileEntry& current,
                                      const DirectoryEntry& directory) {
                // A modified pair must be the same file on both sides, so the 12 name bytes have
                // to match.
                if (std::memcmp(tracker.bytes.data(), current.bytes.data(), 12) != 0) std::abort();
                checkEntry(*comparison.directories, current, directory);
            };
            handlers.onNew = [&](const FileEntry& current, const DirectoryEntry& directory) {
                checkEntry(*comparison.directories, current, directory);
            };
            handlers.onMissing = [&](const FileEntry& tracker, const DirectoryEntry& directory) {
                checkEntry(comparison.trackerDirectories, tracker, directory);
            };
            calls_ = 0;
            // The way the pass ends is not tested, as damaged input may stop it early; only the
            // number of calls is.
            compareTracker(comparisonContext(program, *stop_), handlers);
            if (calls_ > lines + fileCount_) std::abort();
        }
        ReportRequest request{"C:\\FUZZ.RPT", {"FUZZ.SNT", "93/05/03", "08:00"}, {}, "FUZZ"};
        writeReport(reportContext(program, *stop_), request);
        if (read.result == TrackerRead::Read) compareWithItself(read.handle, read.count);
    }
    // Zero means no file was opened. This stands outside the branch above, so a handle returned
    // with a failed read is closed too.
    if (read.handle != 0) program.dos.closeFile(read.handle);
    tables.freeTable(comparison.trackerDirectories);
    // Keeps a message raised by this input from carrying over into the next.
    program.messages.clearPendingMessage();
}

} // namespace
} // namespace snt

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and kept until the process exits, so the temporary directory and
    // the scan are made only once.
    static snt::Harness harness;
    harness.run(data, size);
    return 0;
}
