#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "song/setup.h"

namespace Orv {

// A set-up file is TOML: one [[track]] table per track, track 0 first, each
// with its sample, the sampler's settings, volume, pan and effect chain, all
// by name (docs/setups.md). Reading one does no file work of its own: the
// waves it names in files come through a SampleFileReader, so the engine
// stays free of file code.

// One wave read from a file: mono values at their own rate.
struct SampleFile {
    std::vector<float> values;
    uint32_t framesPerSecond = 0;
};

class SampleFileReader {
public:
    virtual ~SampleFileReader() = default;
    // The wave in the file at `path`, as the set-up file writes it. Throws
    // std::runtime_error whose message says why the file cannot be used.
    virtual SampleFile read(const std::string& path) const = 0;
};

// The most values a set-up's own sample may hold: the sampler's read position
// is a float, whose steps stay below one value only up to 2^24.
inline constexpr uint32_t kMaxSetUpSampleValues = uint32_t(1) << 24;

// The set-up that `text` describes. `sourceName` starts every message (a
// path, or the name of a built-in set-up). `sampleFiles` reads the waves of
// sample_file keys; null refuses them. Throws SetUpError with a message
// "<source>:<line>: <where>: <what>" naming the key at fault.
SetUp parseSetUpFile(std::string_view text, const std::string& sourceName,
                     const SampleFileReader* sampleFiles);

}  // namespace Orv
