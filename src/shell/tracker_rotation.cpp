/*
 * Builds the list of a PC's tracker files, deletes from a given place to the list's end, and hands
 * back the count deleted and the names that stayed.
 */
#include "shell/tracker_rotation.h"

#include <string>

#include "tracker/record_table.h"
#include "tracker/tracker_list.h"

namespace snt {

RotationResult rotateTrackerFiles(const TrackerListContext& context, std::string_view scanDirectory,
                                  std::string_view pcName, std::uint16_t keepCount) {
    RecordTables& tables = context.tables;
    // The Erase list's table, never shown here.
    RecordTable& list = context.lists.erase;
    const std::string directory = buildTrackerList(context, scanDirectory, pcName, list);
    RotationResult result;
    // With keepCount 3 and five files, places 3 to 5 go and two stay. If the seek fails, nothing
    // is deleted.
    if (!context.lists.noFiles && tables.seekRecord(list, keepCount)) {
        for (std::span<std::uint8_t> line = tables.nextRecord(list); !line.empty();
             line = tables.nextRecord(list)) {
            const std::string name(trackerListName(line));
            if (context.dos.deleteFile(directory + name).ok()) {
                ++result.deleted;
            } else {
                result.notDeleted.push_back(name);
            }
        }
    }
    tables.freeTable(list);
    // The lists outlive this call, so the flag must not stay set for their next user.
    context.lists.noFiles = false;
    return result;
}

} // namespace snt
