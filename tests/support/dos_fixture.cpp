/*
 * Sets up a DOS machine for tests and turns a complete directory search into plain values. The
 * tree overload of makeDos adds a drive C: setting and hands over to the other, which reads the
 * settings and builds the machine. searchAll then drives findFirst and findNext on it, copying
 * each entry out before the next call reuses the transfer area, and namesOf keeps just the names.
 */
#include "support/dos_fixture.h"

#include <gtest/gtest.h>

namespace snt::test {

std::unique_ptr<Dos> makeDos(const std::vector<std::string>& environment,
                             const std::string& currentDirectory) {
    MachineSettingsResult settings = readMachineSettings(environment, currentDirectory);
    // A settings error fails the test but does not stop it: the Dos is still built.
    EXPECT_EQ(settings.error, "");
    return std::make_unique<Dos>(std::move(settings.settings));
}

std::unique_ptr<Dos> makeDos(const TempTree& tree, std::vector<std::string> environment) {
    environment.push_back("SNT_DRIVES=C=" + tree.root());
    return makeDos(environment, tree.root());
}

Search searchAll(Dos& dos, const std::string& pattern, std::uint16_t mask) {
    // The area is local, so both ways out reset the transfer address before it goes out of scope.
    std::uint8_t area[diskTransferAreaSize] = {};
    dos.setDiskTransferArea(area);
    Search search;
    auto take = [&] {
        Found found;
        found.name = reinterpret_cast<const char*>(area + dta_offset::name);
        found.attributes = area[dta_offset::attribute];
        // Low byte first: bytes 34 12 give 0x1234.
        found.time =
            static_cast<std::uint16_t>(area[dta_offset::time] | area[dta_offset::time + 1] << 8);
        found.date =
            static_cast<std::uint16_t>(area[dta_offset::date] | area[dta_offset::date + 1] << 8);
        found.size = static_cast<std::uint32_t>(area[dta_offset::size]) |
                     static_cast<std::uint32_t>(area[dta_offset::size + 1]) << 8 |
                     static_cast<std::uint32_t>(area[dta_offset::size + 2]) << 16 |
                     static_cast<std::uint32_t>(area[dta_offset::size + 3]) << 24;
        search.found.push_back(found);
    };
    DosStatus status = dos.findFirst(pattern, mask);
    if (status.carry()) {
        search.firstError = status.error;
        dos.setDiskTransferArea(nullptr);
        return search;
    }
    take();
    // The bound ends a search that never reports carry; endError then stays as constructed.
    for (int guard = 0; guard < 1000000; ++guard) {
        status = dos.findNext();
        if (status.carry()) {
            search.endError = status.error;
            break;
        }
        take();
    }
    dos.setDiskTransferArea(nullptr);
    return search;
}

std::vector<std::string> namesOf(const Search& search) {
    std::vector<std::string> names;
    for (const Found& found : search.found)
        names.push_back(found.name);
    return names;
}

} // namespace snt::test
