#pragma once
// A program over a temporary tree whose configuration names the scan directory C:\SNT and the
// PC name PC1, with tracker files made at given local times and sizes. At every key wait the
// rows of the list window and the highlighted row are noted.

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "config/configuration_fixture.h"
#include "support/temp_tree.h"

namespace snt::test {

// The list windows stand at column 10, row 8; their nine rows at column 11, rows 11 to 19.
inline constexpr int listColumn = 11, listFirstRow = 11, listRows = 9;

struct ListWait {
    std::vector<std::string> rows; // the 58 cells of each list row
    int highlighted = -1;          // the row (0-8) in the highlight's colour, -1 for none
    std::string screen;
};

class ListWatcher final : public KeySource {
public:
    explicit ListWatcher(Bios& bios) : bios_(bios) {}
    void add(std::initializer_list<std::uint16_t> words) { words_.insert(words_.end(), words); }
    bool collect(Keyboard& keyboard, bool wait) override {
        if (wait && keyboard.empty() && !words_.empty()) {
            waits.push_back(look());
            keyboard.push(DecodedKey{words_.front(), 0});
            words_.pop_front();
        }
        return !keyboard.empty();
    }
    ListWait look() const {
        ListWait seen;
        auto memory = bios_.textMemory();
        for (int r = 0; r < listRows; ++r) {
            std::string row;
            for (int c = 0; c < 58; ++c)
                row.push_back(
                    static_cast<char>(memory[((listFirstRow + r) * 80 + listColumn + c) * 2]));
            seen.rows.push_back(row);
            const std::uint8_t attribute = memory[((listFirstRow + r) * 80 + listColumn) * 2 + 1];
            if (attribute == 0x70 || attribute == 0x0F) seen.highlighted = r;
        }
        seen.screen = bios_.screen().text();
        return seen;
    }
    std::size_t remaining() const { return words_.size(); }

    std::vector<ListWait> waits;

private:
    Bios& bios_;
    std::deque<std::uint16_t> words_;
};

class TrackerListTest : public ::testing::Test {
protected:
    TrackerListTest() : program(tree, {"SNT_CLOCK=1993-07-01 09:00"}) {
        program.record().setText(ConfigField::ScanDirectory, "C:\\SNT");
        program.record().setText(ConfigField::PcName, "PC1");
        tree.makeDirectory("SNT");
        tree.makeDirectory("SNT/PC1");
        watcher = std::make_unique<ListWatcher>(program->bios);
        program->bios.useKeySource(*watcher);
    }

    void trackerFile(const std::string& name, std::int64_t modified, std::uint64_t size = 0) {
        const std::string relative = "SNT/PC1/" + name;
        if (size > 4096) {
            tree.makeSparse(relative, size);
        } else {
            tree.writeFile(relative, std::string(size, 'x'));
        }
        tree.setModified(relative, modified);
    }
    bool trackerExists(const std::string& name) const { return tree.exists("SNT/PC1/" + name); }

    TempTree tree;
    ConfiguredProgram program;
    std::unique_ptr<ListWatcher> watcher;
};

namespace list_key {
inline constexpr std::uint16_t down = 0x5000, pageDown = 0x5100, escape = 0x011B, enter = 0x1C0D,
                               equals = 0x0D3D, eUpper = 0x1245, eLower = 0x1265, y = 0x1579,
                               n = 0x316E, x = 0x2D78;
} // namespace list_key

} // namespace snt::test
