// Writes the tests' piano piece as a MIDI file:
//   write_piano_piece OUT.mid [BPM]
// BPM (whole beats per minute) replaces the piece's own 100, for hosts
// whose tempo map is set to match it.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "midi/midi_time.h"
#include "piano_piece.h"
#include "support/write_generated_file.h"

namespace {

uint32_t gMicrosecondsPerQuarter = Orv::Testing::kPianoPieceMicrosecondsPerQuarter;

std::vector<uint8_t> piece() {
    return Orv::Testing::pianoPieceMidi(gMicrosecondsPerQuarter);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) {
        uint32_t bpm = 0;
        const char* end = argv[2] + std::strlen(argv[2]);
        if (std::from_chars(argv[2], end, bpm).ptr != end || bpm < 4 || bpm > 999) {
            std::fprintf(stderr, "%s: the tempo must be whole beats per minute, 4 to 999\n",
                         argv[0]);
            return 2;
        }
        gMicrosecondsPerQuarter = Orv::Midi::microsecondsPerQuarterOf(bpm);
        --argc;
    }
    return Orv::Tools::writeGeneratedFile(argc, argv, "OUT.mid [BPM]", piece);
}
