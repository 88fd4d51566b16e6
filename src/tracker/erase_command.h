#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace snt {

class Dos;
class MessageLines;
class RecordTables;
class ScreenEngine;
struct TrackerLists;

// What the Erase command touches, and the configuration's values it reads.
struct EraseContext {
    Dos& dos;
    ScreenEngine& screen;
    MessageLines& messages;
    RecordTables& tables;
    TrackerLists& lists;
    std::string scanDirectory;
    std::string pcName;
    // The Determine Drive Changes dialog's scan directory and PC name, which take the configured
    // texts too, and from which the list is built; empty where there is no such dialog.
    std::span<std::uint8_t> changesScanDirectory;
    std::span<std::uint8_t> changesPcName;
};

// Main-menu command E: the PC's tracker files in a list that stays up while the user erases them
// one by one (E on a line, then Y to the question); Escape ends it.
void eraseTrackerFiles(const EraseContext& context);

} // namespace snt
