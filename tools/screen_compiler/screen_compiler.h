#pragma once
// The screen compiler: reads screen sources (each window drawn as a picture of itself, with its
// colours, flags and fields beside it) and makes the byte image of every screen record.
//
// A source file holds one or more screens:
//
//   screen 00302 ExitQuestion            the screen id and the record's handle
//   at 22,10  size 36x5  flags Shadow    position (+1,-1 for a cursor-relative window), size, flags
//   palette 0,0,0 0,5,29 ...             sixteen red,green,blue entries (the backgrounds only)
//   colour 1F                            every cell no other colour line names
//   colour 1E row 1 cols 2-17            a block of cells: rows a-b / row a, cols c-d / col c
//   colour 1B frame                      the window's outer ring
//   picture                              the window, cell for cell, up to the line "end"; a row
//   ...                                  may be closed with "¦" to keep its trailing blanks
//   end
//   field @ TextEntry exitAnswer attr 1F Required InitialAndAllowed "N" "Y" CaseBlind
//   field % ChoiceList result mainMenuChoice attr 1F
//   item "X -> Exit"
//   field & TableList table eraseTrackerList result eraseListLine attr 1F
//   value VERSION row 3 cols 55-70       picture cells that take a value given to the compiler,
//                                        left-aligned and padded with blanks
//
// A field's cells are marked in the picture with its marker character, which must appear nowhere
// else in the picture; a choice list marks one row per item, a table list the rows of its page.
// Fields are in table order as their lines come. Lines starting with "#" and the text after " #"
// on any line outside a picture are comments.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace snt::screen_compiler {

struct SourceFile {
    std::string path;
    std::string text;
};

struct CompiledScreen {
    std::string handle;
    std::string screenId;
    std::string sourcePath;
    int sourceLine = 0;
    std::vector<std::uint8_t> bytes;
};

struct CompileError {
    std::string path;
    int line = 0;
    std::string screenId; // empty when the error lies outside any screen
    std::string message;
    // "path:line: screen 00302: message"
    std::string describe() const;
};

struct CompileResult {
    std::vector<CompiledScreen> screens;
    std::vector<CompileError> errors;
    bool ok() const { return errors.empty(); }
};

// NAME to text, for the "value" lines.
using ValueMap = std::map<std::string, std::string>;

CompileResult compileScreenSources(const std::vector<SourceFile>& sources,
                                   const ValueMap& values = {});

// The C++ source that holds every record's bytes and the record table.
std::string generateRecordSource(const std::vector<CompiledScreen>& screens);

} // namespace snt::screen_compiler
