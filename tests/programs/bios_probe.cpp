// A small program on the emulated PC's BIOS alone, for the terminal tests: it draws a known screen
// and shows every key word it reads, the last ten on row 5. Ctrl+R runs a host program (cat) on
// the handed-over terminal; Ctrl+B makes it busy: a second before the next key, and 20 ms on each
// key after it, as a program at work reads its keys late; Ctrl+O overflows the stack; Ctrl+X ends
// with exit code 0.

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>

#include "shell/platform/bios.h"
#include "shell/platform/dos.h"
#include "shell/platform/host_process.h"
#include "shell/platform/machine_settings.h"

namespace {

void drawScreen(snt::Bios& bios, int count, std::uint16_t last, std::uint8_t flags,
                const std::deque<std::uint16_t>& history) {
    auto memory = bios.textMemory();
    auto put = [&](int column, int row, std::string_view text, std::uint8_t attribute) {
        for (char c : text) {
            memory[snt::cellOffset(column, row)] = static_cast<std::uint8_t>(c);
            memory[snt::cellOffset(column, row) + 1] = attribute;
            ++column;
        }
    };
    put(0, 0, std::string(80, ' '), 0x1F);
    put(1, 0, "BIOS PROBE", 0x1F);
    put(0, 1, "\xC9\xCD\xCD\xBB", 0x07);
    char line[81];
    std::snprintf(line, sizeof line, "KEYS %03d LAST %04X FLAGS %02X", count, last, flags);
    put(0, 2, line, 0x07);
    put(0, 3, bios.hasTerminal() ? "TERMINAL YES" : "TERMINAL NO ", 0x07);
    put(0, 4, "BRIGHT", 0xC0);
    std::string words = "HISTORY";
    for (std::uint16_t word : history) {
        std::snprintf(line, sizeof line, " %04X", word);
        words += line;
    }
    put(0, 5, words + std::string(80 - words.size(), ' '), 0x07);
    put(0, 24, "READY", 0x70);
}

// Each call keeps a page of stack, until there is none long before `depth` reaches `end`.
std::size_t overflow(std::size_t depth, std::size_t end) {
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    return depth == end ? 0 : overflow(depth + 1, end) + static_cast<std::size_t>(page[0]);
}

} // namespace

int main(int argc, char** argv) {
    snt::HostProcess host = snt::captureHostProcess(argc, argv);
    snt::MachineSettingsResult settings =
        snt::readMachineSettings(host.environment, host.currentDirectory);
    if (!settings.error.empty()) {
        std::fprintf(stderr, "bios_probe: %s\n", settings.error.c_str());
        return 2;
    }
    snt::Dos dos(settings.settings);
    snt::Bios bios(settings.settings, dos);
    bios.openTerminal();
    bios.setBlink(false);
    bios.setCursorShape(0x0607);
    bios.setCursorPosition(2, 40);

    int count = 0;
    std::uint16_t last = 0;
    std::deque<std::uint16_t> history;
    bool busy = false;
    drawScreen(bios, count, last, 0, history);
    for (;;) {
        std::uint16_t key = bios.readKey();
        ++count;
        last = key;
        history.push_back(key);
        if (history.size() > 10) history.pop_front();
        if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (key == 0x3002) {
            busy = true;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        if (key == 0x2D18) dos.terminate(0);
        if (key == 0x180F) std::printf("%zu", overflow(0, static_cast<std::size_t>(-count)));
        if (key == 0x1312) {
            dos.execute("Z:\\USR\\BIN\\CAT", "", dos.environmentBlock());
            bios.setBlink(false);
        }
        drawScreen(bios, count, last, bios.shiftFlags(), history);
    }
}
