// Times the terminal frame writer: the CPU time of building and writing one frame, and the bytes
// it writes, for a change of the whole screen and for a change of one cell. Frames go, one write
// each, to /dev/null, so the figures are the program's own cost, not a terminal's.
//
//   terminal_frame_bench [--frames N]
//
// Default: 2000 frames for each whole-screen case, 100 times as many for the small ones.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "shell/platform/terminal_output.h"
#include "shell/platform/text_screen.h"

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Fills the screen for frame `n`: every cell a new character; colours either new in every cell
// (the worst case) or in runs of one colour a row (a window being drawn).
void fill(snt::TextScreen& screen, int n, bool colourPerCell) {
    auto memory = screen.memory();
    for (int i = 0; i < snt::textColumns * snt::textRows; ++i) {
        memory[i * 2] = static_cast<std::uint8_t>(0x21 + (i + n) % 0xDE);
        int row = i / snt::textColumns;
        memory[i * 2 + 1] = static_cast<std::uint8_t>(colourPerCell ? (i * 7 + n) & 0x7F
                                                                    : 0x10 + ((row + n) & 0x6F));
    }
}

struct Figures {
    double microseconds = 0;
    double bytes = 0;
};

template <class Change>
Figures measure(snt::TextScreen& screen, bool trueColour, int frames, int fd, Change change) {
    snt::TerminalOutput output(trueColour ? snt::ColourMode::TrueColour : snt::ColourMode::Ansi16);
    std::string out;
    output.frame(screen, out); // the first frame paints everything
    out.clear();
    std::size_t bytes = 0;
    double start = cpuSeconds();
    for (int n = 0; n < frames; ++n) {
        change(screen, n);
        out.clear();
        output.frame(screen, out);
        bytes += out.size();
        if (::write(fd, out.data(), out.size()) < 0) std::perror("write");
    }
    double seconds = cpuSeconds() - start;
    return {seconds * 1e6 / frames, static_cast<double>(bytes) / frames};
}

} // namespace

int main(int argc, char** argv) {
    int frames = 2000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: terminal_frame_bench [--frames N]\n");
            return 2;
        }
    }
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror("/dev/null");
        return 1;
    }

    struct Case {
        const char* name;
        snt::VideoKind kind;
        bool trueColour;
        int frames;
        void (*change)(snt::TextScreen&, int);
    };
    const Case cases[] = {
        {"whole screen, a colour per cell, 16 colours", snt::VideoKind::Color, false, frames,
         [](snt::TextScreen& s, int n) { fill(s, n, true); }},
        {"whole screen, a colour per cell, 24-bit", snt::VideoKind::Vga, true, frames,
         [](snt::TextScreen& s, int n) { fill(s, n, true); }},
        {"whole screen, a colour per row, 16 colours", snt::VideoKind::Color, false, frames,
         [](snt::TextScreen& s, int n) { fill(s, n, false); }},
        {"whole screen, a colour per row, 24-bit", snt::VideoKind::Vga, true, frames,
         [](snt::TextScreen& s, int n) { fill(s, n, false); }},
        {"one cell, 16 colours", snt::VideoKind::Color, false, frames * 100,
         [](snt::TextScreen& s, int n) {
             s.memory()[snt::cellOffset(n % 80, 12)] = static_cast<std::uint8_t>('A' + n % 26);
         }},
        {"one cell, 24-bit", snt::VideoKind::Vga, true, frames * 100,
         [](snt::TextScreen& s, int n) {
             s.memory()[snt::cellOffset(n % 80, 12)] = static_cast<std::uint8_t>('A' + n % 26);
         }},
        {"nothing changed", snt::VideoKind::Color, false, frames * 100,
         [](snt::TextScreen&, int) {}},
    };
    std::printf("%-46s %12s %12s\n", "frame", "CPU us", "bytes");
    for (const Case& c : cases) {
        snt::TextScreen screen(c.kind);
        screen.setBlink(false);
        fill(screen, 0, true);
        Figures f = measure(screen, c.trueColour, c.frames, fd, c.change);
        std::printf("%-46s %12.2f %12.0f\n", c.name, f.microseconds, f.bytes);
    }
    ::close(fd);
    return 0;
}
