#include "screen/orderly_stop.h"

#include "screen/screen_engine.h"
#include "screen/screen_record.h"
#include "shell/platform/dos.h"

namespace snt {

namespace {

// The notice is a box without fields, which waits for one key.
void showStopNotice(ScreenEngine& screen, std::uint16_t noticeScreenId) {
    if (std::optional<ScreenRecord> notice = findScreen(noticeScreenId)) screen.showScreen(*notice);
}

} // namespace

void orderlyStop(ScreenEngine& screen, Dos& dos, std::uint16_t noticeScreenId,
                 std::uint8_t exitCode) {
    showStopNotice(screen, noticeScreenId);
    dos.terminate(exitCode);
}

} // namespace snt
