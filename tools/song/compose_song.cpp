// Writes the built-in song's event stream to the file given as argument:
//   compose_song src/song/song.bin
#include "composition.h"
#include "support/write_generated_file.h"

int main(int argc, char** argv) {
    return Orv::Tools::writeGeneratedFile(argc, argv, "<output file>",
                                          Orv::Composition::composeSongStream);
}
