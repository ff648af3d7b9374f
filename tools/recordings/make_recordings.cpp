// Writes the four drum recordings, as the program embeds them, to the file
// named by the first argument (src/samples/recordings.bin in the repository).

#include <cstdio>
#include <fstream>
#include <vector>

#include "recordings/drum_synth.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> bytes = Orv::Recordings::synthesizeRecordings();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("wrote %zu bytes to %s\n", bytes.size(), argv[1]);
  return 0;
}
