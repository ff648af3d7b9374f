#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "io/wav_format.h"

namespace Orv {

// Writes a 16-bit stereo WAV file block by block. The header goes out at
// open with the size the caller expects; finish rewrites both size fields
// with what was actually written, so the file is valid whatever the length.
//
// Errors are sticky: the first failed operation is remembered, later writes
// do nothing, and finish reports it. Nothing allocates after open.
class WavFile {
public:
    WavFile() = default;
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;
    ~WavFile() { close(); }

    // Creates or empties `path` and writes the header declaring
    // `declaredDataBytes`, flushed so that an unwritable target shows at once.
    bool open(const char* path, uint32_t declaredDataBytes);
    // Appends `floatCount` floats as 16-bit samples.
    void write(const float* samples, uint32_t floatCount);
    // Rewrites the size fields with the bytes written and flushes: after a
    // true result the file on disk is complete and valid.
    bool finish();
    // Closes the file; the file stays as the last finish left it.
    void close();

    bool isOpen() const { return file_ != nullptr; }
    bool failed() const { return failedOperation_ != nullptr; }
    // Sample bytes written since open (not counting the header).
    uint64_t dataBytes() const { return dataBytes_; }
    // "cannot write <path>: <reason>" for the first failure; empty if none.
    std::string failure() const;

private:
    bool fail(const char* operation, int errorNumber);

    // Floats converted per fwrite; a tick block of 324 floats fits in one.
    static constexpr uint32_t kStagingFloats = 2048;

    std::FILE* file_ = nullptr;
    std::string path_;
    uint64_t dataBytes_ = 0;
    const char* failedOperation_ = nullptr;
    int errorNumber_ = 0;
    uint8_t staging_[kStagingFloats * kWavBytesPerSample];
};

}  // namespace Orv
