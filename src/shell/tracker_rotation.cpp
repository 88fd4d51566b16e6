#include "shell/tracker_rotation.h"

#include <string>

#include "shell/command_contexts.h"
#include "tracker/tracker_list.h"

namespace snt {

RotationResult rotateTrackerFiles(Program& program, std::string_view scanDirectory,
                                  std::string_view pcName, std::uint16_t keepCount) {
    RecordTables& tables = program.recordTables;
    // The Erase list's table, never shown here.
    RecordTable& list = program.trackerLists.erase;
    const std::string directory =
        buildTrackerList(trackerListContext(program), scanDirectory, pcName, list);
    RotationResult result;
    if (!program.trackerLists.noFiles && tables.seekRecord(list, keepCount)) {
        for (std::span<std::uint8_t> line = tables.nextRecord(list); !line.empty();
             line = tables.nextRecord(list)) {
            const std::string name(trackerListName(line));
            if (program.dos.deleteFile(directory + name).ok()) {
                ++result.deleted;
            } else {
                result.deleteFailed = true;
                result.notDeleted.push_back(name);
            }
        }
    }
    tables.freeTable(list);
    program.trackerLists.noFiles = false;
    return result;
}

} // namespace snt
