// Writes the tests' piano piece as a MIDI file: write_piano_piece OUT.mid
#include <cstdio>
#include <fstream>

#include "piano_piece.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.mid\n", argv[0]);
        return 2;
    }
    const std::vector<uint8_t> bytes = Orv::Testing::pianoPieceMidi();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return out ? 0 : 1;
}
