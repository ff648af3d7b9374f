// Writes the tests' piano piece as a MIDI file: write_piano_piece OUT.mid
#include "piano_piece.h"
#include "support/write_generated_file.h"

int main(int argc, char** argv) {
    return Orv::Tools::writeGeneratedFile(argc, argv, "OUT.mid", Orv::Testing::pianoPieceMidi);
}
