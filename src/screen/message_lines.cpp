#include "screen/message_lines.h"

#include <algorithm>

#include "screen/field_text.h"
#include "screen/screen_engine.h"

namespace snt {

MessageLines::MessageLines(ScreenEngine& screen, BoundVariables& variables) : screen_(screen) {
    bindBlankFieldText(variables, BoundVariable::MessageText, messageText_);
    bindBlankFieldText(variables, BoundVariable::NoticeText, noticeText_);
}

void MessageLines::postMessage(std::string_view text) {
    setFieldText(messageText_, text);
    messagePending_ = true;
}

void MessageLines::postNotice(std::string_view text) {
    setFieldText(noticeText_, text);
    noticePending_ = true;
}

void MessageLines::showPendingMessage() {
    if (!messagePending_) return;
    DisplayOptions& options = screen_.options();
    const std::uint16_t startField = options.startField;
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

void MessageLines::hidePendingMessage() {
    if (!messagePending_) return;
    screen_.options().takeDownDisplayOnly = true;
    screen_.showScreen(Screen::MessageLine);
}

std::string_view MessageLines::messageText() const {
    return {reinterpret_cast<const char*>(messageText_.data()), messageLength};
}

std::string_view MessageLines::noticeText() const {
    return {reinterpret_cast<const char*>(noticeText_.data()), noticeLength};
}

} // namespace snt
