#pragma once
// The BIOS keyboard buffer: a ring of 15 key words with a look-ahead that leaves the key in place,
// and the shift flags of the last key decoded; and the sources its keys come from.

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>

#include "shell/platform/key_decoder.h"

namespace snt {

class Keyboard {
public:
    // The PC's buffer has room for 16 words and keeps one free, so it holds 15 keys.
    static constexpr std::size_t capacity = 15;

    // Puts a key at the end; false (and the key is lost) when the buffer is full. The shift
    // flags become the key's in either case.
    bool push(const DecodedKey& key);
    // Function 01h: the next key, which stays; nothing when the buffer is empty.
    std::optional<std::uint16_t> peek() const;
    // Function 00h for a buffer that holds a key: takes it.
    std::optional<std::uint16_t> pop();
    // Function 02h.
    std::uint8_t shiftFlags() const { return shiftFlags_; }

    // Drops every key in the buffer.
    void clear() { head_ = size_ = 0; }

    std::size_t size() const { return size_; }
    std::size_t room() const { return capacity - size_; }
    bool empty() const { return size_ == 0; }

private:
    std::array<std::uint16_t, capacity> ring_{};
    std::size_t head_ = 0, size_ = 0;
    std::uint8_t shiftFlags_ = 0;
};

// Where keys come from: the terminal, a test's script, or nothing at all.
class KeySource {
public:
    virtual ~KeySource() = default;
    // Moves the keys that have come into `keyboard`, as far as it has room. With `wait`, does not
    // return before `keyboard` holds a key, unless none can ever come. Returns whether
    // `keyboard` holds a key.
    virtual bool collect(Keyboard& keyboard, bool wait) = 0;
    // The program is at work (it looks for a key without reading one, or prints) rather than
    // waiting for its next key: keys the source holds back for the program's next key waits
    // were typed by now, and go into `keyboard`, where the rule for keys typed ahead meets them.
    virtual void busy(Keyboard&) {}
};

// No keyboard at all: no key ever comes.
class NoKeys final : public KeySource {
public:
    bool collect(Keyboard& keyboard, bool) override { return !keyboard.empty(); }
};

// A test's keys: a user who presses the next key of the script whenever the program waits at an
// empty keyboard (function 00h), and who may also have typed keys ahead, which are in the
// buffer at the next look (01h) or read. When the script is used up, no key can come any more.
class ScriptedKeys final : public KeySource {
public:
    ScriptedKeys() = default;
    ScriptedKeys(std::initializer_list<std::uint16_t> words);

    void add(std::uint16_t word, std::uint8_t shiftFlags = 0);
    // A key typed while the program was busy: in the buffer before the program looks.
    void typeAhead(std::uint16_t word, std::uint8_t shiftFlags = 0);
    std::size_t remaining() const { return script_.size() + typedAhead_.size(); }

    bool collect(Keyboard& keyboard, bool wait) override;

private:
    std::deque<DecodedKey> script_;
    std::deque<DecodedKey> typedAhead_;
};

} // namespace snt
