// Writes the example MIDI file: make_example_midi examples/small_hours.mid
#include "example_piece.h"
#include "support/write_generated_file.h"

int main(int argc, char** argv) {
    return Orv::Tools::writeGeneratedFile(argc, argv, "OUT.mid", Orv::Example::smallHoursMidi);
}
