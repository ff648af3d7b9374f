#pragma once

#include <string>

#include "song/setup_file.h"

namespace Orv {

// Reads a set-up's sample files with libsndfile: one channel, at any rate,
// in any format it knows (WAV, FLAC, Ogg). A relative path is taken from the
// folder of the set-up file that names it.
class SoundFileSampleReader final : public SampleFileReader {
public:
    explicit SoundFileSampleReader(std::string setUpFolder);

    SampleFile read(const std::string& path) const override;

private:
    std::string setUpFolder_;
};

}  // namespace Orv
