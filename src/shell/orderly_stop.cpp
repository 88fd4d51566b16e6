#include "shell/orderly_stop.h"

#include "shell/program.h"

namespace snt {

namespace {

// The notice windows are drawn by the screen engine; until it is built the stop is silent.
void showStopNotice(Program& /*program*/, std::uint16_t /*noticeScreenId*/) {}

} // namespace

void orderlyStop(Program& program, std::uint16_t noticeScreenId, std::uint8_t exitCode) {
    showStopNotice(program, noticeScreenId);
    program.dos.terminate(exitCode);
}

} // namespace snt
