/*
 * Keeps key words in a ring found by its oldest slot and a count, and fills it from a script.
 * Typed-ahead keys go in first, and a scripted key follows only when a waiting caller would
 * otherwise find the ring empty.
 */
#include "shell/platform/keyboard.h"

namespace snt {

bool Keyboard::push(const DecodedKey& key) {
    shiftFlags_ = key.shiftFlags;
    // The PC beeps and drops a key typed into a full buffer.
    if (size_ == capacity) return false;
    // With head_ at 13 and 4 keys held, the new word lands in slot 17 % 15 = 2.
    ring_[(head_ + size_) % capacity] = key.word;
    ++size_;
    return true;
}

std::optional<std::uint16_t> Keyboard::peek() const {
    if (size_ == 0) return std::nullopt;
    return ring_[head_];
}

std::optional<std::uint16_t> Keyboard::pop() {
    if (size_ == 0) return std::nullopt;
    std::uint16_t word = ring_[head_];
    head_ = (head_ + 1) % capacity;
    --size_;
    return word;
}

ScriptedKeys::ScriptedKeys(std::initializer_list<std::uint16_t> words) {
    for (std::uint16_t word : words)
        add(word);
}

void ScriptedKeys::add(std::uint16_t word, std::uint8_t shiftFlags) {
    script_.push_back({word, shiftFlags});
}

void ScriptedKeys::typeAhead(std::uint16_t word, std::uint8_t shiftFlags) {
    typedAhead_.push_back({word, shiftFlags});
}

bool ScriptedKeys::collect(Keyboard& keyboard, bool wait) {
    while (!typedAhead_.empty() && keyboard.room() > 0) {
        // The room check above matters: a refused push would still be followed by the pop.
        keyboard.push(typedAhead_.front());
        typedAhead_.pop_front();
    }
    if (wait && keyboard.empty() && !script_.empty()) {
        keyboard.push(script_.front());
        script_.pop_front();
    }
    return !keyboard.empty();
}

} // namespace snt
