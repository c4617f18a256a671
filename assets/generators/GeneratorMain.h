#pragma once
// The command line every asset generator shares: `NAME OUTPUT_DIR`. Creates the folder and runs
// `write` into it; 2 on a bad command line, 1 (with the reason) when writing fails.
#include <cstdio>
#include <exception>
#include <filesystem>

template <class Write>
int RunGenerator(int argc, char** argv, const char* name, Write write) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    try {
        std::filesystem::create_directories(out);
        write(out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
    return 0;
}
