#pragma once

// The whole main of a content tool that writes one generated file, named by
// its one argument: the usage line, the write, and a line that says what was
// written or what failed. Returns the exit code: 0, 1 (not written) or 2
// (usage).

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace Orv::Tools {

inline int writeGeneratedFile(int argc, char** argv, const char* argumentName,
                              std::vector<uint8_t> (*generate)()) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], argumentName);
        return 2;
    }
    const std::vector<uint8_t> bytes = generate();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("wrote %zu bytes to %s\n", bytes.size(), argv[1]);
    return 0;
}

}  // namespace Orv::Tools
