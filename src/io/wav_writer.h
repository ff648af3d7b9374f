#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "io/sample_writer.h"
#include "io/wav_format.h"

namespace Orv {

// Writes a stereo WAV stream, 16- or 24-bit PCM or 32-bit float, to an open C file
// stream. The header goes first and declares the data length the caller
// expects. If the data written turns out to differ from that, finish
// rewrites the header with the true sizes, so the file is valid whatever its
// length; that needs a seekable file. A caller that knows the length ahead
// never seeks, and may write to a pipe.
//
// Errors are sticky: the first failure is remembered, later writes do
// nothing, and finish reports it. Nothing allocates after writeHeader.
class WavWriter final : public SampleWriter {
public:
    // `name` names the destination in failure messages.
    WavWriter(std::FILE* file, std::string name, SampleFormat format,
              uint32_t framesPerSecond = kFramesPerSecond);
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Writes the header declaring `declaredDataBytes` of samples and flushes
    // it, so that an unwritable target shows before any audio.
    bool writeHeader(uint32_t declaredDataBytes);
    // Appends interleaved floats, left then right, in the writer's format.
    void write(std::span<const float> samples) override;
    // Rewrites the header if the data differs from what it declares, and
    // flushes: after a true result every byte reached the stream, and the
    // file is complete and valid.
    bool finish() override;

    bool failed() const override { return failedOperation_ != nullptr; }
    // Sample bytes written (not counting the header).
    uint64_t dataBytes() const { return dataBytes_; }
    // "cannot write <name>: <reason>" for the first failure; empty if none.
    std::string failure() const override;

private:
    bool writeHeaderBytes(uint32_t dataBytes);
    bool fail(const char* operation, int errorNumber);

    // Floats converted per fwrite: 16 KiB of float data, 8 KiB of 16-bit.
    static constexpr size_t kStagingFloats = 4096;

    std::FILE* file_;
    std::string name_;
    SampleFormat format_;
    uint32_t framesPerSecond_;
    uint32_t declaredDataBytes_ = 0;
    uint64_t dataBytes_ = 0;
    const char* failedOperation_ = nullptr;
    int errorNumber_ = 0;
    uint8_t staging_[kStagingFloats * kWavFloatBytesPerSample];
};

}  // namespace Orv
