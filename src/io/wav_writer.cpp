#include "io/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Orv {

WavWriter::WavWriter(std::FILE* file, std::string name, WavSampleFormat format)
    : file_(file), name_(std::move(name)), format_(format) {}

bool WavWriter::writeHeader(uint64_t frameCount) {
    const auto dataBytes = uint32_t(frameCount * wavBytesPerFrame(format_));
    errno = 0;
    bool written;
    if (format_ == WavSampleFormat::kF32) {
        const WavFloatHeader header = wavFloatHeader(dataBytes);
        written = std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    } else {
        const WavHeader header = wavHeader(dataBytes);
        written = std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    }
    return written || fail(errno);
}

void WavWriter::write(const float* samples, size_t floatCount) {
    const size_t bytesPerSample = format_ == WavSampleFormat::kF32 ? kWavFloatBytesPerSample : kWavBytesPerSample;
    while (floatCount > 0 && !failed()) {
        const size_t chunk = std::min(floatCount, kStagingFloats);
        if (format_ == WavSampleFormat::kF32) {
            wavEncodeFloat(samples, chunk, staging_);
        } else {
            wavEncode(samples, chunk, staging_);
        }
        errno = 0;
        const size_t bytes = chunk * bytesPerSample;
        if (std::fwrite(staging_, 1, bytes, file_) != bytes) {
            fail(errno);
        }
        samples += chunk;
        floatCount -= chunk;
    }
}

bool WavWriter::finish() {
    if (failed()) {
        return false;
    }
    errno = 0;
    return std::fflush(file_) == 0 || fail(errno);
}

bool WavWriter::fail(int errorNumber) {
    if (!failed()) {
        errorNumber_ = errorNumber != 0 ? errorNumber : EIO;
    }
    return false;
}

std::string WavWriter::failure() const {
    if (!failed()) {
        return {};
    }
    return "cannot write " + name_ + ": " + std::strerror(errorNumber_);
}

}  // namespace Orv
