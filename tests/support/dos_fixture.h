#pragma once
// A DOS layer over temporary directories, and the directory search read back as a list.

#include <memory>
#include <string>
#include <vector>

#include "shell/platform/dos.h"
#include "support/temp_tree.h"

namespace snt::test {

// A Dos whose settings come from `environment` (NAME=value); the host current directory is
// `currentDirectory`, or the tree's root. The settings must be valid.
std::unique_ptr<Dos> makeDos(const std::vector<std::string>& environment,
                             const std::string& currentDirectory);
// C: is the tree (fixed), nothing else is mapped.
std::unique_ptr<Dos> makeDos(const TempTree& tree, std::vector<std::string> environment = {});

struct Found {
    std::string name;
    std::uint8_t attributes = 0;
    std::uint16_t time = 0, date = 0;
    std::uint32_t size = 0;
};

struct Search {
    std::vector<Found> found;
    std::uint16_t firstError = 0; // the find first's error, 0 when it found something
    std::uint16_t endError = 0;   // the error that ended the find next calls
};

Search searchAll(Dos& dos, const std::string& pattern, std::uint16_t mask = 0x7F);
std::vector<std::string> namesOf(const Search& search);

} // namespace snt::test
