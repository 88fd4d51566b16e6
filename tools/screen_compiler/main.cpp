// screen_compiler OUTPUT.cpp SOURCE...
// Compiles the screen sources into the C++ source of the screen records. Every problem is
// reported as "path:line: screen id: message" and fails the run; the output is written only
// when every screen compiled.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "screen_compiler.h"

int main(int argc, char** argv) {
    using namespace snt::screen_compiler;
    if (argc < 3) {
        std::cerr << "usage: screen_compiler OUTPUT.cpp SOURCE...\n";
        return 2;
    }
    std::vector<SourceFile> sources;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::cerr << argv[i] << ": cannot be read\n";
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        sources.push_back({argv[i], text.str()});
    }
    const CompileResult result = compileScreenSources(sources);
    for (const CompileError& error : result.errors)
        std::cerr << error.describe() << '\n';
    if (!result.ok()) return 1;

    const std::string output = argv[1];
    const std::string temporary = output + ".new";
    {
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
