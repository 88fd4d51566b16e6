#pragma once
// The message line and the notice line on the top row: a failing routine posts its message, and
// the next dialog or main menu shows it; a success notice waits for the next main menu.

#include <array>
#include <cstdint>
#include <string_view>

namespace snt {

class BoundVariables;
class ScreenEngine;

class MessageLines {
public:
    static constexpr std::size_t messageLength = 78;
    static constexpr std::size_t noticeLength = 77;

    // The texts are bound to the two windows' fields.
    MessageLines(ScreenEngine& screen, BoundVariables& variables);

    // The text up to its zero byte, then spaces; a second post before the first was shown
    // replaces it.
    void postMessage(std::string_view text);
    void postNotice(std::string_view text);

    // Shows the message line if a message is pending; it stays up. Its own (empty) form takes
    // nothing from the dialog shown after it, which gives its start field with its own call.
    void showPendingMessage();
    // Takes the message line down if it was shown, and clears the message.
    void clearPendingMessage();
    // Takes the message line down if it was shown; the message waits for the next showing.
    void hidePendingMessage();

    bool messagePending() const { return messagePending_; }
    bool noticePending() const { return noticePending_; }
    void clearNotice() { noticePending_ = false; }
    std::string_view messageText() const;
    std::string_view noticeText() const;

private:
    ScreenEngine& screen_;
    std::array<std::uint8_t, messageLength + 2> messageText_{};
    std::array<std::uint8_t, noticeLength + 2> noticeText_{};
    bool messagePending_ = false;
    bool noticePending_ = false;
};

} // namespace snt
