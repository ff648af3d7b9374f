/*
 * Writes float samples to a WAV file. open writes a header that declares a size, write encodes
 * samples in staging chunks and appends them, and finish rewrites the two size fields from the
 * bytes actually written. The first failure is kept as an operation and an errno, later calls skip
 * their work, and failure turns it into the message.
 */
#include "io/wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Orv {

bool WavFile::open(const char* path, uint32_t declaredDataBytes) {
    // Reopening closes any earlier stream and clears the byte count and the kept failure, so one
    // object can write several files in turn.
    close();
    path_ = path;
    dataBytes_ = 0;
    failedOperation_ = nullptr;
    errorNumber_ = 0;

    // Binary mode: every byte reaches the file untranslated.
    file_ = std::fopen(path, "wb");
    if (file_ == nullptr) {
        return fail("cannot create", errno);
    }
    const WavHeader header = wavHeader(declaredDataBytes);
    // Flushing at once makes a failed header write show up here rather than at a later write.
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() || std::fflush(file_) != 0) {
        return fail("cannot write", errno);
    }
    return true;
}

void WavFile::write(const float* samples, uint32_t floatCount) {
    if (file_ == nullptr || failed()) {
        return;
    }
    while (floatCount > 0) {
        const uint32_t chunk = std::min(floatCount, kStagingFloats);
        const size_t bytes = size_t(chunk) * kWavBytesPerSample;
        wavEncode(samples, chunk, staging_);
        if (std::fwrite(staging_, 1, bytes, file_) != bytes) {
            fail("cannot write", errno);
            return;
        }
        dataBytes_ += bytes;
        samples += chunk;
        floatCount -= chunk;
    }
}

bool WavFile::finish() {
    if (file_ == nullptr || failed()) {
        return !failed();
    }
    // Beyond kWavMaxDataBytes the 32-bit size fields cannot hold the length, so finish fails with
    // EFBIG instead of writing a wrapped size.
    if (dataBytes_ > kWavMaxDataBytes) {
        return fail("cannot finish", EFBIG);
    }
    const uint32_t dataBytes = uint32_t(dataBytes_);
    const auto riffSize = wavSizeField(dataBytes + kWavRiffSizeOverhead);
    const auto dataSize = wavSizeField(dataBytes);
    // Buffered samples are flushed before seeking back. Each step runs only if the one before it
    // succeeded, so errno comes from the first call that failed.
    const bool written = std::fflush(file_) == 0 &&
                         std::fseek(file_, kWavRiffSizeOffset, SEEK_SET) == 0 &&
                         std::fwrite(riffSize.data(), 1, 4, file_) == 4 &&
                         std::fseek(file_, kWavDataSizeOffset, SEEK_SET) == 0 &&
                         std::fwrite(dataSize.data(), 1, 4, file_) == 4 &&
                         std::fflush(file_) == 0;
    return written || fail("cannot write", errno);
}

void WavFile::close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool WavFile::fail(const char* operation, int errorNumber) {
    if (!failed()) {
        failedOperation_ = operation;
        errorNumber_ = errorNumber;
    }
    return false;
}

std::string WavFile::failure() const {
    if (!failed()) {
        return {};
    }
    std::string text = failedOperation_ + (" " + path_);
    if (errorNumber_ != 0) {
        text += std::string(": ") + std::strerror(errorNumber_);
    }
    return text;
}

}  // namespace Orv
