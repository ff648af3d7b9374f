/*
 * Builds the little-endian WAV headers and turns float samples into 16-bit, 24-bit or 32-bit float
 * data bytes. wavHeader and wavFloatHeader fill a fixed-size array through HeaderWriter. The
 * writes in each function must add up exactly to the array's size: 44 bytes for the PCM layout,
 * and 58 for the float layout with its fact chunk. The encoders write into a caller's buffer,
 * which must hold floatCount times the sample width.
 */
#include "io/wav_format.h"

#include <cstring>

#include "base/audio_format.h"

namespace Orv {

namespace {

constexpr uint16_t kPcmFormat = 1;
constexpr uint16_t kChannels = kChannelsPerFrame;
constexpr uint32_t kFormatChunkBytes = 16;

constexpr uint16_t kFloatFormat = 3;
constexpr uint16_t kFloatBitsPerSample = 32;
constexpr uint16_t kFloatBytesPerFrame = kChannels * kFloatBitsPerSample / 8;
constexpr uint32_t kFloatFormatChunkBytes = 18;  // the PCM fields and a zero extension size
constexpr uint32_t kFactChunkBytes = 4;

// Appends fields at a running offset, low byte first. Nothing checks the offset against kBytes, so
// each header function's writes must total exactly the array size.
template <size_t kBytes>
class HeaderWriter {
public:
    explicit HeaderWriter(std::array<uint8_t, kBytes>& header) : header_(header) {}
    void tag(const char (&text)[5]) {
        for (int i = 0; i < 4; ++i) {
            header_[at_++] = uint8_t(text[i]);
        }
    }
    void u16(uint16_t value) {
        header_[at_++] = uint8_t(value);
        header_[at_++] = uint8_t(value >> 8);
    }
    void u32(uint32_t value) {
        u16(uint16_t(value));
        u16(uint16_t(value >> 16));
    }

private:
    std::array<uint8_t, kBytes>& header_;
    size_t at_ = 0;
};

}  // namespace

WavHeader wavHeader(uint32_t dataBytes, uint32_t framesPerSecond, SampleFormat format) {
    const uint16_t bytesPerFrame = uint16_t(wavBytesPerFrame(format));
    WavHeader header{};
    HeaderWriter out(header);
    out.tag("RIFF");
    // For 16-bit or 24-bit data the RIFF size is 36 + dataBytes: the 44-byte header less its first
    // 8.
    out.u32(uint32_t(wavRiffSize(format, dataBytes)));
    out.tag("WAVE");
    out.tag("fmt ");
    out.u32(kFormatChunkBytes);
    out.u16(kPcmFormat);
    out.u16(kChannels);
    out.u32(framesPerSecond);
    // Byte rate is frames per second times bytes per frame: 44 100 frames of 4 bytes each in
    // 16-bit give 176 400.
    out.u32(framesPerSecond * bytesPerFrame);
    out.u16(bytesPerFrame);
    out.u16(uint16_t(8 * wavBytesPerSample(format)));
    out.tag("data");
    out.u32(dataBytes);
    return header;
}

WavFloatHeader wavFloatHeader(uint32_t dataBytes, uint32_t framesPerSecond) {
    WavFloatHeader header{};
    HeaderWriter out(header);
    out.tag("RIFF");
    out.u32(uint32_t(wavRiffSize(SampleFormat::kF32, dataBytes)));
    out.tag("WAVE");
    out.tag("fmt ");
    out.u32(kFloatFormatChunkBytes);
    out.u16(kFloatFormat);
    out.u16(kChannels);
    out.u32(framesPerSecond);
    out.u32(framesPerSecond * kFloatBytesPerFrame);
    out.u16(kFloatBytesPerFrame);
    out.u16(kFloatBitsPerSample);
    out.u16(0);
    out.tag("fact");
    out.u32(kFactChunkBytes);
    // The fact chunk's frame count takes 8 bytes per stereo float frame, so 800 data bytes give
    // 100.
    out.u32(dataBytes / kFloatBytesPerFrame);
    out.tag("data");
    out.u32(dataBytes);
    return header;
}

void wavEncode(const float* samples, size_t floatCount, uint8_t* bytes) {
    for (size_t i = 0; i < floatCount; ++i) {
        // The int16 cast to uint16 keeps the two's-complement bits: -32 767 becomes 0x8001, stored
        // as 0x01 then 0x80.
        const uint16_t bits = uint16_t(wavSample(samples[i]));
        bytes[2 * i] = uint8_t(bits);
        bytes[2 * i + 1] = uint8_t(bits >> 8);
    }
}

void wavEncode24(const float* samples, size_t floatCount, uint8_t* bytes) {
    for (size_t i = 0; i < floatCount; ++i) {
        // Only the low 24 bits are stored: -8 388 607 is 0xFF800001 as a uint32, written as 0x01,
        // 0x00, 0x80.
        const uint32_t bits = uint32_t(wavSample24(samples[i]));
        bytes[3 * i] = uint8_t(bits);
        bytes[3 * i + 1] = uint8_t(bits >> 8);
        bytes[3 * i + 2] = uint8_t(bits >> 16);
    }
}

void wavEncodeFloat(const float* samples, size_t floatCount, uint8_t* bytes) {
    for (size_t i = 0; i < floatCount; ++i) {
        uint32_t bits;
        // memcpy reads the float's bits without breaking aliasing rules; the shifts then store
        // them low byte first, whatever the host's byte order.
        std::memcpy(&bits, &samples[i], 4);
        bytes[4 * i] = uint8_t(bits);
        bytes[4 * i + 1] = uint8_t(bits >> 8);
        bytes[4 * i + 2] = uint8_t(bits >> 16);
        bytes[4 * i + 3] = uint8_t(bits >> 24);
    }
}

}  // namespace Orv
