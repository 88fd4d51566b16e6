/*
 * Keeps two texts, a message and a notice, each in a buffer bound to a screen variable and with
 * its own pending flag. Posting fills the buffer and sets the flag but draws nothing. The message
 * is shown and taken down here, while runMainMenu shows the notice's screen itself.
 */
#include "shell/message_lines.h"

#include <algorithm>

#include "screen/screen_engine.h"

namespace snt {

namespace {

// Lays out text, spaces, a zero byte and the length, so N must be at least length + 2. With length
// 5, "AB" becomes A, B, three spaces, 0, 5: the last byte is the field's length, not the text's.
template <std::size_t N>
void fill(std::array<std::uint8_t, N>& field, std::size_t length, std::string_view text) {
    // Without a zero byte find gives npos, and the text's own size is taken.
    std::size_t end = std::min(text.find('\0'), text.size());
    end = std::min(end, length);
    std::fill(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(length), ' ');
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), field.begin());
    field[length] = 0;
    field[length + 1] = static_cast<std::uint8_t>(length);
}

} // namespace

MessageLines::MessageLines(ScreenEngine& screen, BoundVariables& variables) : screen_(screen) {
    fill(messageText_, messageLength, "");
    fill(noticeText_, noticeLength, "");
    variables.bind(BoundVariable::MessageText, messageText_);
    variables.bind(BoundVariable::NoticeText, noticeText_);
}

void MessageLines::postMessage(std::string_view text) {
    fill(messageText_, messageLength, text);
    messagePending_ = true;
}

void MessageLines::postNotice(std::string_view text) {
    fill(noticeText_, noticeLength, text);
    noticePending_ = true;
}

// The message stays pending until clearPendingMessage, so another call shows it again.
void MessageLines::showPendingMessage() {
    if (!messagePending_) return;
    DisplayOptions& options = screen_.options();
    const std::uint16_t startField = options.startField;
    // Field 0 applies to this screen alone; the caller's start field is put back for the next one.
    options.startField = 0;
    screen_.showScreen(Screen::MessageLine);
    options.startField = startField;
}

void MessageLines::clearPendingMessage() {
    if (!messagePending_) return;
    screen_.options().takeDownDisplayOnly = true;
    screen_.showScreen(Screen::MessageLine);
    messagePending_ = false;
}

// The view includes the padding spaces and points into the buffer, so a later post changes what it
// shows.
std::string_view MessageLines::messageText() const {
    return {reinterpret_cast<const char*>(messageText_.data()), messageLength};
}

std::string_view MessageLines::noticeText() const {
    return {reinterpret_cast<const char*>(noticeText_.data()), noticeLength};
}

} // namespace snt
