#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "io/wav_format.h"

namespace Orv {

// Writes a stereo WAV stream, 16-bit PCM or 32-bit float, to an open C file
// stream that need not be seekable (a pipe will do): the header goes first
// and already holds the final sizes, so the length must be known ahead.
//
// Errors are sticky: the first failure is remembered, later writes do
// nothing, finish reports it. Nothing allocates after construction.
class WavWriter {
public:
    // `name` names the destination in failure messages.
    WavWriter(std::FILE* file, std::string name, WavSampleFormat format);
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Writes the header for `frameCount` frames; the count must fit the
    // format's 32-bit sizes (planRender sees to that).
    bool writeHeader(uint64_t frameCount);
    // Appends `floatCount` interleaved floats, left then right.
    void write(const float* samples, size_t floatCount);
    // Flushes; true when every byte reached the stream.
    bool finish();

    bool failed() const { return errorNumber_ != 0; }
    // "cannot write <name>: <reason>"; empty if all went well.
    std::string failure() const;

private:
    bool fail(int errorNumber);

    // Floats converted per fwrite: 16 KiB of float data, 8 KiB of 16-bit.
    static constexpr size_t kStagingFloats = 4096;

    std::FILE* file_;
    std::string name_;
    WavSampleFormat format_;
    int errorNumber_ = 0;
    uint8_t staging_[kStagingFloats * kWavFloatBytesPerSample];
};

}  // namespace Orv
