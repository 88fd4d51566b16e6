// A file table of a million entries: append, comb sort in file entry order, walk, random seeks;
// the same records sorted with std::sort in a plain vector for comparison. Prints the time of
// every phase and the peak memory of the process.
//
//   record_table_bench [entries [seed]]      (default 1,000,000 entries, seed 1993)
//
// The comb sort makes its passes down to gap 2 and finishes with the stable sort that its gap-1
// passes would come to; the comparisons of both phases are printed with it.

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/platform/dos.h"
#include "shell/platform/machine_settings.h"
#include "tracker/record_table.h"

namespace {

using snt::RecordTable;
using snt::RecordTables;
using FileEntryBytes = std::array<std::uint8_t, 24>;

// File entry order: the name bytes 0-11, then the directory position (bytes 12-13, little-endian)
// as a number, then bytes 14-23.
inline int compareFileEntries(const std::uint8_t* a, const std::uint8_t* b) {
    if (int names = std::memcmp(a, b, 12); names != 0) return names;
    int positionA = a[12] | a[13] << 8, positionB = b[12] | b[13] << 8;
    if (positionA != positionB) return positionA < positionB ? -1 : 1;
    return std::memcmp(a + 14, b + 14, 10);
}

// A small generator, the same sequence for the table and for the vector.
struct Generator {
    std::uint64_t state;
    std::uint64_t next() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

// Names as a drive has them: many alike (README.TXT in a thousand directories), stems made of
// common parts with digits, the usual extensions.
FileEntryBytes makeEntry(Generator& random) {
    static const char* const stems[] = {
        "README", "SETUP", "INSTALL", "CONFIG", "AUTOEXEC", "COMMAND", "DATA", "REPORT",
        "LETTER", "INDEX", "MAIN",    "UTIL",   "DRIVER",   "FONT",    "HELP", "PIC",
        "MSG",    "LOG",   "BACKUP",  "TEMP",   "DOC",      "INV"};
    static const char* const extensions[] = {"TXT", "EXE", "COM", "DLL", "SYS", "DAT", "DOC",
                                             "BAT", "INI", "HLP", "BMP", "FON", "OVL", "BAK",
                                             "C",   "H",   "OBJ", "LIB", ""};
    std::string name = stems[random.below(std::size(stems))];
    if (random.below(4) != 0) {
        // Digits or a second part, cut to eight characters.
        name += std::to_string(random.below(random.below(2) ? 100 : 100000));
        if (name.size() > 8) name.resize(8);
    }
    const char* extension = extensions[random.below(std::size(extensions))];
    if (*extension != '\0') name += std::string(".") + extension;

    FileEntryBytes entry;
    entry.fill(' ');
    std::memcpy(entry.data(), name.data(), name.size());
    std::uint16_t position = static_cast<std::uint16_t>(1 + random.below(20000));
    entry[12] = static_cast<std::uint8_t>(position & 0xFF);
    entry[13] = static_cast<std::uint8_t>(position >> 8);
    entry[14] = random.below(10) == 0 ? 0x21 : 0x20;
    std::uint16_t time = static_cast<std::uint16_t>(random.below(24) << 11 | random.below(60) << 5 |
                                                    random.below(30));
    std::uint16_t date = static_cast<std::uint16_t>(
        (8 + random.below(6)) << 9 | (1 + random.below(12)) << 5 | (1 + random.below(28)));
    entry[15] = static_cast<std::uint8_t>(time & 0xFF);
    entry[16] = static_cast<std::uint8_t>(time >> 8);
    entry[17] = static_cast<std::uint8_t>(date & 0xFF);
    entry[18] = static_cast<std::uint8_t>(date >> 8);
    std::uint32_t size = random.below(1u << (1 + random.below(24)));
    for (int b = 0; b < 4; ++b)
        entry[19 + b] = static_cast<std::uint8_t>(size >> (8 * b));
    entry[23] = ' ';
    return entry;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint32_t count =
        argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1993;

    snt::MachineSettingsResult settings = snt::readMachineSettings({}, "/");
    snt::Dos dos(std::move(settings.settings));
    RecordTables tables(dos, [](std::uint16_t box) {
        std::fprintf(stderr, "orderly stop, box %05u\n", box);
        std::exit(1);
    });
    RecordTable files(24, 18);
    const long baseKiB = peakKiB();

    // Append.
    auto start = std::chrono::steady_clock::now();
    tables.createTable(files);
    Generator random{seed};
    for (std::uint32_t i = 0; i < count; ++i)
        tables.appendRecord(files, makeEntry(random));
    const double appendSeconds = secondsSince(start);

    // Comb sort in file entry order.
    start = std::chrono::steady_clock::now();
    std::uint64_t combComparisons = 0;
    tables.sortTable(files, snt::SortOrder::Ascending,
                     [&](const std::uint8_t* a, const std::uint8_t* b) {
                         ++combComparisons;
                         return compareFileEntries(a, b);
                     });
    const double sortSeconds = secondsSince(start);
    // The passes with a gap above 1 compare n - gap pairs each; the rest finish at gap 1.
    std::uint64_t largerGapComparisons = 0;
    for (std::uint32_t gap = count / 2; gap > 1; gap -= gap / 4 + 1)
        largerGapComparisons += count - gap;

    // Walk from the first record, checking the order.
    start = std::chrono::steady_clock::now();
    tables.seekRecord(files, 1);
    std::uint32_t walked = 0, outOfOrder = 0;
    const std::uint8_t* previous = nullptr;
    for (std::span<std::uint8_t> record = tables.nextRecord(files); !record.empty();
         record = tables.nextRecord(files)) {
        if (previous != nullptr && compareFileEntries(previous, record.data()) > 0) ++outOfOrder;
        previous = record.data();
        ++walked;
    }
    const double walkSeconds = secondsSince(start);

    // Random seeks, each followed by the record it hands out.
    start = std::chrono::steady_clock::now();
    Generator seeks{seed + 1};
    std::uint64_t checksum = 0;
    const std::uint32_t seekCount = 1000000;
    for (std::uint32_t i = 0; i < seekCount; ++i) {
        tables.seekRecord(files, 1 + seeks.below(count));
        checksum += tables.nextRecord(files)[0];
    }
    const double seekSeconds = secondsSince(start);
    const long tableKiB = peakKiB();
    const std::size_t blocks = files.blocks().size();

    // The same records in a plain vector, sorted with std::sort and the same comparison.
    Generator again{seed};
    std::vector<FileEntryBytes> plain(count);
    for (FileEntryBytes& entry : plain)
        entry = makeEntry(again);
    start = std::chrono::steady_clock::now();
    std::uint64_t stdComparisons = 0;
    std::sort(plain.begin(), plain.end(), [&](const FileEntryBytes& a, const FileEntryBytes& b) {
        ++stdComparisons;
        return compareFileEntries(a.data(), b.data()) < 0;
    });
    const double stdSortSeconds = secondsSince(start);

    // Both sorts give the same table: the order covers every byte.
    tables.seekRecord(files, 1);
    std::uint32_t differing = 0;
    for (const FileEntryBytes& entry : plain)
        if (std::memcmp(tables.nextRecord(files).data(), entry.data(), 24) != 0) ++differing;
    tables.freeTable(files);

    std::printf("file entries           %u, seed %llu (%zu blocks of 4,800 bytes)\n", count,
                static_cast<unsigned long long>(seed), blocks);
    std::printf("append                 %8.3f s\n", appendSeconds);
    std::printf("comb sort              %8.3f s  (%llu comparisons: %llu in the gap passes, %llu "
                "at gap 1)\n",
                sortSeconds, static_cast<unsigned long long>(combComparisons),
                static_cast<unsigned long long>(largerGapComparisons),
                static_cast<unsigned long long>(combComparisons - largerGapComparisons));
    std::printf("walk                   %8.3f s  (%u records, %u out of order)\n", walkSeconds,
                walked, outOfOrder);
    std::printf("%u random seeks   %8.3f s  (checksum %llu)\n", seekCount, seekSeconds,
                static_cast<unsigned long long>(checksum));
    std::printf("std::sort (vector)     %8.3f s  (%llu comparisons)\n", stdSortSeconds,
                static_cast<unsigned long long>(stdComparisons));
    std::printf("comb sort / std::sort  %8.2f\n", sortSeconds / stdSortSeconds);
    std::printf("same order as std::sort: %s (%u records differ)\n", differing ? "no" : "yes",
                differing);
    std::printf("peak memory            %ld KiB at start, %ld KiB with the table, %ld KiB with "
                "the vector too\n",
                baseKiB, tableKiB, peakKiB());
    return outOfOrder == 0 && differing == 0 && walked == count ? 0 : 1;
}
