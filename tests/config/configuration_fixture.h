#pragma once
// SNT.CFG files for tests, and a program over a temporary tree whose key waits are watched: at
// each wait the screen, the top row and the cursor are noted before the next key is handed out.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration_file.h"
#include "shell/program.h"
#include "support/temp_tree.h"

namespace snt::test {

// The bytes of an SNT.CFG: the texts in record order (missing ones empty), each cut to its
// field's room and followed by zero bytes to the field's length.
inline std::string configurationFile(std::initializer_list<std::string_view> texts) {
    ConfigurationRecord record;
    std::size_t f = 0;
    for (std::string_view text : texts)
        record.setText(static_cast<ConfigField>(f++), text);
    for (; f < configFieldCount; ++f)
        record.setText(static_cast<ConfigField>(f), "");
    std::span<const std::uint8_t, configRecordSize> bytes = record.bytes();
    return std::string(bytes.begin(), bytes.end());
}

// A complete configuration whose directories are the root of C:, so that start-up goes straight
// on to the main menu or the unattended scan.
inline std::string workingConfigurationFile() {
    return configurationFile({"C:\\", "C:\\", "", "", "", "", "Y", "59", "Y", "Y", "Y", "Y"});
}

// The text of one field of a configuration file's bytes, up to its zero byte.
inline std::string fieldOf(const std::string& file, ConfigField field) {
    std::string slice = file.substr(configFieldOffset(field), configFieldLength(field));
    return slice.substr(0, slice.find('\0'));
}

namespace key {
inline constexpr std::uint16_t enter = 0x1C0D, escape = 0x011B, tab = 0x0F09, del = 0x5300,
                               home = 0x4700, ctrlEnter = 0x1C0A;
} // namespace key
inline std::uint16_t typed(char c) {
    return static_cast<std::uint16_t>(0x1E00 | static_cast<std::uint8_t>(c));
}

// What the screen showed while the program waited for one key.
struct KeyWait {
    std::string screen;
    std::string row0;
    std::uint8_t cursorRow = 0, cursorColumn = 0;
};

class WatchedKeys final : public KeySource {
public:
    explicit WatchedKeys(Bios& bios) : bios_(bios) {}
    void add(std::initializer_list<std::uint16_t> words) { words_.insert(words_.end(), words); }
    void add(std::string_view text) {
        for (char c : text)
            words_.push_back(typed(c));
    }
    bool collect(Keyboard& keyboard, bool wait) override {
        if (wait && keyboard.empty() && !words_.empty()) {
            KeyWait seen;
            seen.screen = bios_.screen().text();
            auto memory = bios_.textMemory();
            for (int column = 0; column < 80; ++column)
                seen.row0.push_back(static_cast<char>(memory[column * 2]));
            seen.cursorRow = bios_.readCursor().row;
            seen.cursorColumn = bios_.readCursor().column;
            waits.push_back(seen);
            keyboard.push(DecodedKey{words_.front(), 0});
            words_.pop_front();
        }
        return !keyboard.empty();
    }
    std::size_t remaining() const { return words_.size(); }

    std::vector<KeyWait> waits;

private:
    Bios& bios_;
    std::deque<std::uint16_t> words_;
};

// The dialog's field that holds the cursor, by the cursor's row (0 when it is on none).
inline int dialogFieldAt(std::uint8_t row) {
    constexpr int fieldOfRow[25] = {0, 0,  0,  1,  2, 3, 4, 0, 5, 6, 0, 7, 8,
                                    9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0, 0};
    return row < 25 ? fieldOfRow[row] : 0;
}

// A program over `tree`: C: is the tree's root unless the environment maps the drives itself;
// the host's current directory is `currentDirectory` below the root.
class ConfiguredProgram {
public:
    ConfiguredProgram(const TempTree& tree, std::vector<std::string> environment,
                      const std::string& currentDirectory = "") {
        bool drivesGiven = false;
        for (const std::string& variable : environment)
            drivesGiven = drivesGiven || variable.rfind("SNT_DRIVES=", 0) == 0;
        if (!drivesGiven) environment.push_back("SNT_DRIVES=C=" + tree.root());
        const std::string cwd =
            currentDirectory.empty() ? tree.root() : tree.path(currentDirectory);
        MachineSettingsResult settings = readMachineSettings(environment, cwd);
        EXPECT_EQ(settings.error, "");
        program = std::make_unique<Program>(std::move(settings.settings));
        keys = std::make_unique<WatchedKeys>(program->bios);
        program->bios.useKeySource(*keys);
        // A wait the script cannot answer fails the test and is given Escape, so the program
        // unwinds; a program that keeps waiting ends the test.
        program->bios.onKeyStarved([this](const TextScreen& screen) -> std::uint16_t {
            if (++starved_ == 1)
                ADD_FAILURE() << "a key wait the script does not answer; the screen:\n"
                              << screen.text();
            if (starved_ > 50) {
                std::fprintf(stderr, "the program keeps waiting for keys; the test is ended\n");
                std::fflush(nullptr);
                std::_Exit(1);
            }
            return key::escape;
        });
    }

    Program& operator*() { return *program; }
    Program* operator->() { return program.get(); }
    Configuration& configuration() { return program->configuration; }
    ConfigurationRecord& record() { return program->configuration.record; }

    std::unique_ptr<Program> program;
    std::unique_ptr<WatchedKeys> keys;

private:
    int starved_ = 0;
};

} // namespace snt::test
