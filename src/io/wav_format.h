#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/audio_format.h"

namespace Orv {

// The file both programs write by default, in the current directory.
inline constexpr const char* kDefaultWavFileName = "orvaly_output.wav";

// The sample formats of the files written: 16- and 24-bit PCM, and 32-bit
// float (the engine's samples unchanged).
enum class SampleFormat { kS16, kS24, kF32 };

// PCM stereo WAV, 44 100 frames per second unless a rate is given: the
// 44-byte header and the float-to-sample conversion. Pure byte work, shared
// by everything that writes such a file.

constexpr uint32_t kWavHeaderBytes = 44;
// Each 32-bit float of a block becomes one 16-bit sample.
constexpr uint32_t kWavBytesPerSample = 2;

using WavHeader = std::array<uint8_t, kWavHeaderBytes>;

// The header for `dataBytes` bytes of sample data, 16-bit unless the format
// is 24-bit.
WavHeader wavHeader(uint32_t dataBytes, uint32_t framesPerSecond = kFramesPerSecond,
                    SampleFormat format = SampleFormat::kS16);

// One float as a 16-bit sample: clamped to -1..1, times 32 767 in double
// precision, truncated toward zero; NaN gives 0. -32 768 never occurs.
inline int16_t wavSample(float x) {
    const float clamped = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);  // NaN passes through
    if (std::isnan(clamped)) {
        return 0;  // converting NaN to an integer would be undefined
    }
    // The product is exact in double; the conversion truncates toward zero.
    return static_cast<int16_t>(double(clamped) * 32767.0);
}

// One float as a 24-bit sample, by the 16-bit rule: clamped, times 8 388 607,
// truncated toward zero; NaN gives 0.
inline int32_t wavSample24(float x) {
    const float clamped = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    if (std::isnan(clamped)) {
        return 0;
    }
    return static_cast<int32_t>(double(clamped) * 8388607.0);
}

// Converts `floatCount` floats into 3 * floatCount bytes at `bytes`, low byte first.
void wavEncode24(const float* samples, size_t floatCount, uint8_t* bytes);

// Converts `floatCount` floats into 2 * floatCount bytes at `bytes`, each
// sample low byte first, in the order given (left, right for stereo frames).
void wavEncode(const float* samples, size_t floatCount, uint8_t* bytes);

// 32-bit float stereo WAV at 44 100 frames per second (format tag 3), holding
// the engine's floats bit for bit. Data other than integer PCM takes the
// 18-byte format chunk (with its zero extension size) and a fact chunk giving
// the frames per channel: 58 header bytes in all.
constexpr uint32_t kWavFloatHeaderBytes = 58;
constexpr uint32_t kWavFloatBytesPerSample = 4;

using WavFloatHeader = std::array<uint8_t, kWavFloatHeaderBytes>;

// The float header for `dataBytes` bytes of sample data (8 per frame).
WavFloatHeader wavFloatHeader(uint32_t dataBytes, uint32_t framesPerSecond = kFramesPerSecond);

// Stores `floatCount` floats as their IEEE bits, low byte first: 4 * floatCount bytes.
void wavEncodeFloat(const float* samples, size_t floatCount, uint8_t* bytes);

// Per format: the header's bytes, and the bytes one sample and one stereo
// frame take in the data.
constexpr uint32_t wavHeaderBytes(SampleFormat format) {
    return format == SampleFormat::kF32 ? kWavFloatHeaderBytes : kWavHeaderBytes;
}
constexpr uint32_t wavBytesPerSample(SampleFormat format) {
    switch (format) {
        case SampleFormat::kS16: return kWavBytesPerSample;
        case SampleFormat::kS24: return 3;
        case SampleFormat::kF32: return kWavFloatBytesPerSample;
    }
    return kWavBytesPerSample;
}
constexpr uint32_t wavBytesPerFrame(SampleFormat format) {
    return kChannelsPerFrame * wavBytesPerSample(format);
}
// The RIFF size counts everything after its own 8-byte chunk start: the rest
// of the header and the data.
constexpr uint64_t wavRiffSize(SampleFormat format, uint64_t dataBytes) {
    return wavHeaderBytes(format) - 8 + dataBytes;
}
// The largest data chunk whose RIFF size still fits 32 bits.
constexpr uint64_t wavMaxDataBytes(SampleFormat format) {
    return 0xFFFFFFFFu - wavRiffSize(format, 0);
}

}  // namespace Orv
