// Writes the four drum recordings, as the program embeds them, to the file
// named by the first argument (src/samples/recordings.bin in the repository).

#include "recordings/drum_synth.h"
#include "support/write_generated_file.h"

int main(int argc, char** argv) {
  return Orv::Tools::writeGeneratedFile(argc, argv, "<output file>",
                                        Orv::Recordings::synthesizeRecordings);
}
