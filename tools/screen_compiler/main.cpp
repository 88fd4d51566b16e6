// screen_compiler [-DNAME=VALUE]... OUTPUT.cpp SOURCE...
// Compiles the screen sources into the C++ source of the screen records. Every problem is
// reported as "path:line: screen id: message" and fails the run; the output is written only
// when every screen compiled.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "screen_compiler.h"

// Returns 2 for a wrong command line, 1 when a file cannot be read or written or a screen does not
// compile, and 0 on success.
int main(int argc, char** argv) {
    using namespace snt::screen_compiler;
    ValueMap values;
    int first = 1;
    // Definitions count only before the output path; the first other argument ends the loop and
    // leaves its index in first.
    for (; first < argc && std::string_view(argv[first]).substr(0, 2) == "-D"; ++first) {
        const std::string_view definition = std::string_view(argv[first]).substr(2);
        const std::size_t equals = definition.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            std::cerr << argv[first] << ": a value is given as -DNAME=VALUE\n";
            return 2;
        }
        // Only the first "=" separates, so -DA=b=c gives A the value "b=c". An empty value is
        // accepted, and a repeated name keeps its last value.
        values[std::string(definition.substr(0, equals))] = definition.substr(equals + 1);
    }
    if (argc - first < 2) {
        std::cerr << "usage: screen_compiler [-DNAME=VALUE]... OUTPUT.cpp SOURCE...\n";
        return 2;
    }
    std::vector<SourceFile> sources;
    for (int i = first + 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::cerr << argv[i] << ": cannot be read\n";
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        // The path goes along with the text because the error messages name it.
        sources.push_back({argv[i], text.str()});
    }
    const CompileResult result = compileScreenSources(sources, values);
    for (const CompileError& error : result.errors)
        std::cerr << error.describe() << '\n';
    if (!result.ok()) return 1;

    const std::string output = argv[first];
    // Written under another name first, so a failed write leaves an earlier output as it was.
    const std::string temporary = output + ".new";
    {
        // The stream lives in its own block so that it is flushed and closed before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << generateRecordSource(result.screens);
        if (!out) {
            std::cerr << temporary << ": cannot be written\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::cerr << output << ": cannot be written\n";
        return 1;
    }
    return 0;
}
