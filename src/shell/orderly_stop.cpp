#include "shell/orderly_stop.h"

#include "screen/screen_record.h"
#include "shell/program.h"

namespace snt {

namespace {

// The notice is a box without fields, which waits for one key.
void showStopNotice(Program& program, std::uint16_t noticeScreenId) {
    if (std::optional<ScreenRecord> notice = findScreen(noticeScreenId))
        program.screen.showScreen(*notice);
}

} // namespace

void orderlyStop(Program& program, std::uint16_t noticeScreenId, std::uint8_t exitCode) {
    showStopNotice(program, noticeScreenId);
    program.dos.terminate(exitCode);
}

} // namespace snt
