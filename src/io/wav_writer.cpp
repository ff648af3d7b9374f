/*
 * Streams interleaved floats to a C file as a WAV. writeHeader must come first, then any number of
 * write calls, then finish. Each write encodes through one fixed staging buffer, sized for the
 * widest format, and adds to the byte count. finish compares that count with the declared size and
 * seeks back to patch the header only when they differ. Every failure goes through fail, which
 * keeps the first one.
 */
#include "io/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Orv {

WavWriter::WavWriter(std::FILE* file, std::string name, SampleFormat format,
                     uint32_t framesPerSecond)
    : file_(file), name_(std::move(name)), format_(format), framesPerSecond_(framesPerSecond) {}

bool WavWriter::writeHeader(uint32_t declaredDataBytes) {
    declaredDataBytes_ = declaredDataBytes;
    // Cleared so that fail sees only the errno set by this fwrite or fflush; fail turns a zero
    // into EIO.
    errno = 0;
    return (writeHeaderBytes(declaredDataBytes) && std::fflush(file_) == 0) ||
           fail("cannot write", errno);
}

bool WavWriter::writeHeaderBytes(uint32_t dataBytes) {
    if (format_ == SampleFormat::kF32) {
        const WavFloatHeader header = wavFloatHeader(dataBytes, framesPerSecond_);
        return std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    }
    const WavHeader header = wavHeader(dataBytes, framesPerSecond_, format_);
    return std::fwrite(header.data(), 1, header.size(), file_) == header.size();
}

void WavWriter::write(std::span<const float> samples) {
    const size_t bytesPerSample = wavBytesPerSample(format_);
    while (!samples.empty() && !failed()) {
        // Example: 10 000 floats in 16-bit go out as 4 096, 4 096 and 1 808, adding 8 192, 8 192
        // and 3 616 bytes.
        const size_t chunk = std::min(samples.size(), kStagingFloats);
        switch (format_) {
            case SampleFormat::kS16: wavEncode(samples.data(), chunk, staging_); break;
            case SampleFormat::kS24: wavEncode24(samples.data(), chunk, staging_); break;
            case SampleFormat::kF32: wavEncodeFloat(samples.data(), chunk, staging_); break;
        }
        errno = 0;
        const size_t bytes = chunk * bytesPerSample;
        if (std::fwrite(staging_, 1, bytes, file_) != bytes) {
            fail("cannot write", errno);
            return;
        }
        dataBytes_ += bytes;
        samples = samples.subspan(chunk);
    }
}

bool WavWriter::finish() {
    if (failed()) {
        return false;
    }
    if (dataBytes_ != declaredDataBytes_) {
        // The RIFF size field is 32 bits, so for 16-bit data the limit is 0xFFFFFFFF - 36 bytes.
        if (dataBytes_ > wavMaxDataBytes(format_)) {
            return fail("cannot finish", EFBIG);
        }
        errno = 0;
        // Buffered data is flushed before the seek, the header is rewritten in place, and the
        // stream then returns to the end so its position stays after the data.
        const bool rewritten = std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0 &&
                               writeHeaderBytes(uint32_t(dataBytes_)) &&
                               std::fseek(file_, 0, SEEK_END) == 0;
        if (!rewritten) {
            return fail("cannot write", errno);
        }
    }
    errno = 0;
    return std::fflush(file_) == 0 || fail("cannot write", errno);
}

bool WavWriter::fail(const char* operation, int errorNumber) {
    if (!failed()) {
        failedOperation_ = operation;
        errorNumber_ = errorNumber != 0 ? errorNumber : EIO;
    }
    return false;
}

std::string WavWriter::failure() const {
    if (!failed()) {
        return {};
    }
    return std::string(failedOperation_) + " " + name_ + ": " + std::strerror(errorNumber_);
}

}  // namespace Orv
