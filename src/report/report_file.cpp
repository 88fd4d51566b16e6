#include "report/report_file.h"

#include <algorithm>
#include <cstring>

#include "config/configuration_file.h"
#include "report/change_comparison.h"
#include "report/change_report.h"
#include "report/report_lines.h"
#include "screen/field_text.h"
#include "screen/message_lines.h"
#include "screen/number_text.h"
#include "screen/orderly_stop.h"
#include "screen/screen_engine.h"
#include "shell/platform/bios.h"
#include "shell/platform/dos_lookup.h"
#include "shell/platform/exit_codes.h"
#include "shell/platform/pending_file.h"
#include "tracker/stop_signal.h"

namespace snt {

namespace {

constexpr std::size_t reportBufferSize = std::size_t{reportBufferParagraphs} * 16; // 17,600
constexpr std::uint8_t formFeed = 0x0C;

// The text up to its first zero byte.
std::string_view untilZero(std::string_view text) {
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

// Tells a drive scan from a second tracker file. The progress window and the date line both ask
// here, so they agree on the source.
bool isBlank(std::string_view name) {
    return name.empty() || name[0] == ' ' || name[0] == '\0';
}

class ReportWriter {
public:
    ReportWriter(const ReportContext& context, const ReportRequest& request)
        : context_(context), stop_(context.stop), request_(request), options_(context.options),
          progress_(context.report.progress), pending_(context.dos) {}

    bool run();

private:
    void buildAsOfLine();
    void writeSection(const ReportSection& section);
    // The page check, the separator and the progress step of one entry, which the request's
    // `listed` is told of; false when the executables filter skips it.
    bool startEntry(const FileEntry& named, const DirectoryEntry& directory);
    // Counts lines about to be written on the page; a new page when they fill it.
    void countLines(std::uint16_t count);
    void pageHeader();
    void sectionHeader();
    std::string titleLine();
    void showProgress();
    void progressStep();
    void appendBytes(const std::uint8_t* bytes, std::size_t count);
    void appendLineEnd();
    void appendLine(const ReportLine& line);
    void flush();
    // Notice 00331, then the end of the program with code 8; the report written so far goes.
    [[noreturn]] void stopIncomplete();

    const ReportContext& context_;
    StopSignal& stop_;
    const ReportRequest& request_;
    const ConfigurationOptions& options_;
    ReportProgressFields& progress_;
    PendingFile pending_;
    // Set at the start of writeSection, before sectionHeader or startEntry reads it. It points
    // into the constant section table, so it stays valid.
    const ReportSection* section_ = nullptr;

    std::uint16_t segment_ = 0;
    std::uint8_t* buffer_ = nullptr;
    // Bytes waiting in the buffer; at most 17,600, so 16 bits hold it.
    std::uint16_t fill_ = 0;
    std::uint16_t handle_ = 0;
    std::uint16_t page_ = 0;
    // Lines used on the current page; the headers restart it at 10 and do not count through it.
    std::uint16_t lineCounter_ = 0;
    bool firstPage_ = true;
    // Runs on through all the sections and wraps to 0 after 65,535.
    std::uint16_t progressCount_ = 0;
    ReportLine asOf_{};
};

bool ReportWriter::run() {
    buildAsOfLine();
    Dos& dos = context_.dos;
    DosResult<std::uint16_t> block = dos.allocateMemory(reportBufferParagraphs);
    if (block.carry())
        orderlyStop(context_.screen, context_.dos, stop_notice::memoryError, exitNormal);
    segment_ = block.value;
    buffer_ = dos.memoryAt(segment_);
    fill_ = 0;
    progressCount_ = 0;
    page_ = 0;
    firstPage_ = true;

    // Written under a name of its own beside the report and renamed into place once whole and
    // on the disk: a report cut short (a full disk, a stop, a signal) leaves the report there
    // before as it was. Another run may write a report into the same directory at the same time.
    if (!replaceableEntry(dos, request_.reportPath) ||
        pending_.createUnique(request_.reportPath).carry()) {
        context_.messages.postMessage(reportNotCreatedMessage);
        dos.freeMemory(segment_);
        return false;
    }
    handle_ = pending_.handle();

    setFieldText(progress_.trackerName, request_.chosen.name);
    setFieldText(progress_.sourceName,
                 isBlank(request_.second.name) ? "Drive Scan   " : request_.second.name);
    for (const ReportSection& section : reportSections)
        writeSection(section);

    flush();
    context_.screen.showScreen(Screen::ReportProgress, {.takeDownDisplayOnly = true});
    dos.freeMemory(segment_);
    if (!pending_.commit()) stopIncomplete();
    // Something took the name's place meanwhile (a directory, a read-only file).
    if (pending_.giveName(request_.reportPath).carry()) {
        context_.messages.postMessage(reportNotCreatedMessage);
        return false;
    }
    return true;
}

void ReportWriter::stopIncomplete() {
    pending_.discard();
    orderlyStop(context_.screen, context_.dos, stop_notice::reportIncomplete, exitReportIncomplete);
}

void ReportWriter::buildAsOfLine() {
    const TrackerStamp& chosen = request_.chosen;
    const TrackerStamp& second = request_.second;
    std::string date, time;
    if (isBlank(second.name)) {
        DosDate today = context_.dos.getDate();
        DosTime now = context_.dos.getTime();
        char text[9];
        decimalDigits16(today.month, 2, text);
        text[2] = '/';
        decimalDigits16(today.day, 2, text + 3);
        text[5] = '/';
        decimalDigits16(static_cast<std::uint16_t>(today.year % 100), 2, text + 6);
        date.assign(text, 8);
        decimalDigits16(now.hour, 2, text);
        text[2] = ':';
        decimalDigits16(now.minute, 2, text + 3);
        time.assign(text, 5);
    } else {
        date = monthDayYear(untilZero(second.date));
        time = untilZero(second.time);
    }
    asOf_ = asOfLine(date, time, untilZero(request_.pcName), monthDayYear(untilZero(chosen.date)),
                     untilZero(chosen.time));
}

void ReportWriter::writeSection(const ReportSection& section) {
    section_ = &section;
    setFieldText(progress_.sectionLabel, section.progressLabel);
    showProgress();
    const std::uint8_t* flag = section.kind == ReportSectionKind::Modified
                                   ? &options_.reportModified
                               : section.kind == ReportSectionKind::New ? &options_.reportNew
                                                                        : &options_.reportMissing;
    if (*flag == 0) return;
    pageHeader();
    sectionHeader();

    const bool detailed = options_.detailedReport != 0;
    ChangeHandlers handlers;
    switch (section.kind) {
    case ReportSectionKind::Modified:
        handlers.onModified = [&](const FileEntry& tracker, const FileEntry& current,
                                  const DirectoryEntry& directory) {
            if (!startEntry(tracker, directory)) return;
            appendLine(nameLine(tracker, directory));
            if (!detailed) return;
            appendLine(detailLine(currentLabel, current));
            appendLine(detailLine(wasLabel, tracker));
        };
        break;
    case ReportSectionKind::New:
        handlers.onNew = [&](const FileEntry& current, const DirectoryEntry& directory) {
            if (!startEntry(current, directory)) return;
            appendLine(nameLine(current, directory));
            if (detailed) appendLine(detailLine(currentLabel, current));
        };
        break;
    case ReportSectionKind::Missing:
        handlers.onMissing = [&](const FileEntry& tracker, const DirectoryEntry& directory) {
            if (!startEntry(tracker, directory)) return;
            appendLine(nameLine(tracker, directory));
            if (detailed) appendLine(detailLine(wasLabel, tracker));
        };
        break;
    }
    const PassEnd end = compareTracker(
        {context_.dos, context_.messages, context_.report.comparison, context_.stop}, handlers);
    if (request_.sectionEnded) request_.sectionEnded(section.kind, end);
    if (end == PassEnd::Damaged || end == PassEnd::ReadError) {
        // The report says where it stops being whole, on paper too.
        countLines(1);
        appendLine(textLine(end == PassEnd::Damaged ? damagedSectionLine : unreadSectionLine));
    }
}

bool ReportWriter::startEntry(const FileEntry& named, const DirectoryEntry& directory) {
    if (context_.report.comparison.executablesOnly != 0 && !isExecutableName(named)) return false;
    const bool detailed = options_.detailedReport != 0;
    countLines(detailed ? section_->detailedLines : 1);
    if (detailed) appendLine(separatorLine(section_->separatorLabel));
    progressStep();
    if (request_.listed) request_.listed(section_->kind, named, directory);
    return true;
}

// The lines that fill the page start the next one, and are counted there: a page holds no
// more lines than the page length (unless the length leaves no room for one entry).
void ReportWriter::countLines(std::uint16_t count) {
    lineCounter_ = static_cast<std::uint16_t>(lineCounter_ + count);
    if (lineCounter_ >= options_.pageLength) {
        pageHeader();
        sectionHeader();
        lineCounter_ = static_cast<std::uint16_t>(lineCounter_ + count);
    }
}

void ReportWriter::pageHeader() {
    // Ends the old page with an empty line ahead of the form feed; on page 1 it is the first line
    // of the file.
    appendLineEnd();
    if (!firstPage_) appendBytes(&formFeed, 1);
    firstPage_ = false;
    ++page_;
    appendLine(pageLine(page_));
    appendLine(textLine(titleLine()));
    appendLine(ruleLine());
    appendLine(asOf_);
    appendLineEnd();
    lineCounter_ = 10;
}

void ReportWriter::sectionHeader() {
    appendLine(textLine(section_->title));
    appendLineEnd();
    lineCounter_ = 10;
}

// The title screen's one row as it is drawn: its characters, without attributes.
std::string ReportWriter::titleLine() {
    ScreenEngine& screen = context_.screen;
    screen.showScreen(Screen::ReportTitle, {.noWait = true});
    std::span<std::uint8_t, textMemorySize> memory = context_.bios.textMemory();
    std::string line(reportLineWidth, ' ');
    for (std::size_t column = 0; column < reportLineWidth; ++column)
        line[column] = static_cast<char>(memory[column * 2]);
    screen.showScreen(Screen::ReportTitle); // shown again, it comes down
    return line;
}

void ReportWriter::showProgress() {
    writeLe16(progress_.entryCount.data(), progressCount_);
    context_.screen.showScreen(Screen::ReportProgress, {.noWait = true});
}

// The stop signal is checked at every entry and looks at the keyboard as often as its interval
// lets it; the key stays where it is, and the pass ends before the next tracker line.
void ReportWriter::progressStep() {
    stop_.check();
    ++progressCount_;
    showProgress();
}

void ReportWriter::appendBytes(const std::uint8_t* bytes, std::size_t count) {
    if (fill_ + count > reportBufferSize) flush(); // never reached: lines flush far earlier
    std::memcpy(buffer_ + fill_, bytes, count);
    fill_ = static_cast<std::uint16_t>(fill_ + count);
}

void ReportWriter::appendLineEnd() {
    static constexpr std::uint8_t lineEnd[] = {'\r', '\n'};
    appendBytes(lineEnd, sizeof lineEnd);
}

// The test comes before the copy: at 15,999 bytes a line still goes in, making 16,081, and the
// next one flushes first. The space above the threshold also takes the line ends and form feeds
// written without this test.
void ReportWriter::appendLine(const ReportLine& line) {
    if (fill_ >= reportFlushThreshold) flush();
    appendBytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    appendLineEnd();
}

// A write that fails or falls short ends the program; what was written goes, and the report there
// before stays.
void ReportWriter::flush() {
    if (fill_ == 0) return; // a write of nothing would cut the file
    DosResult<std::uint16_t> written = context_.dos.writeFile(handle_, buffer_, fill_);
    if (written.carry() || written.value != fill_) stopIncomplete();
    fill_ = 0;
}

} // namespace

ReportProgressFields::ReportProgressFields(BoundVariables& variables) {
    bindBlankFieldText(variables, BoundVariable::ReportSectionLabel, sectionLabel);
    // A number field: its 16-bit value, then the text it is shown as.
    setFieldText(std::span<std::uint8_t>(entryCount).subspan(2), "");
    variables.bind(BoundVariable::ReportEntryCount, entryCount);
    bindBlankFieldText(variables, BoundVariable::ReportTrackerName, trackerName);
    bindBlankFieldText(variables, BoundVariable::ReportSourceName, sourceName);
}

bool writeReport(const ReportContext& context, const ReportRequest& request) {
    return ReportWriter(context, request).run();
}

} // namespace snt
