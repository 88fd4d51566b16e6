/*
 * Holds two texts in buffers bound to screen variables, each with a pending flag. Posting draws
 * nothing; later calls draw, hide or clear the message, and do nothing while none is pending.
 */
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
    screen_.showScreen(Screen::MessageLine);
}

void MessageLines::clearPendingMessage() {
    if (!messagePending_) return;
    // Taking down is one more showing: the option makes the engine put the covered cells back at
    // its end.
    screen_.showScreen(Screen::MessageLine, {.takeDownDisplayOnly = true});
    messagePending_ = false;
}

void MessageLines::hidePendingMessage() {
    if (!messagePending_) return;
    screen_.showScreen(Screen::MessageLine, {.takeDownDisplayOnly = true});
}

std::string_view MessageLines::messageText() const {
    // Spans all 78 characters, padding included, without the buffer's two extra bytes.
    return {reinterpret_cast<const char*>(messageText_.data()), messageLength};
}

std::string_view MessageLines::noticeText() const {
    return {reinterpret_cast<const char*>(noticeText_.data()), noticeLength};
}

} // namespace snt
