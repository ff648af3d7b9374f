/*
 * Builds the header of a 16-bit stereo PCM WAV file at 44 100 frames per second, the four bytes of
 * a size field, and 16-bit sample data encoded from floats through wavSample. HeaderWriter writes
 * tags and little-endian fields one after another at a running offset, so the calls in wavHeader
 * must follow the file layout in order.
 */
#include "player/wav_format.h"

namespace Orv {

namespace {

constexpr uint16_t kPcmFormat = 1;
constexpr uint16_t kChannels = 2;
constexpr uint32_t kFramesPerSecond = 44100;
constexpr uint16_t kBitsPerSample = 16;
// 2 channels × 16 bits / 8 = 4 bytes per frame, so the byte rate written below is 44 100 × 4 = 176
// 400.
constexpr uint16_t kBytesPerFrame = kChannels * kBitsPerSample / 8;
constexpr uint32_t kFormatChunkBytes = 16;

class HeaderWriter {
public:
    explicit HeaderWriter(WavHeader& header) : header_(header) {}
    void tag(const char (&text)[5]) {
        for (int i = 0; i < 4; ++i) header_[at_++] = uint8_t(text[i]);
    }
    void u16(uint16_t value) {
        header_[at_++] = uint8_t(value);
        header_[at_++] = uint8_t(value >> 8);
    }
    void u32(uint32_t value) {
        // The low half goes first, so the value is little-endian: 0x12345678 is written as 78 56
        // 34 12.
        u16(uint16_t(value));
        u16(uint16_t(value >> 16));
    }

private:
    WavHeader& header_;
    size_t at_ = 0;
};

}  // namespace

WavHeader wavHeader(uint32_t dataBytes) {
    WavHeader header{};
    HeaderWriter out(header);
    out.tag("RIFF");
    out.u32(dataBytes + kWavRiffSizeOverhead);
    out.tag("WAVE");
    out.tag("fmt ");
    out.u32(kFormatChunkBytes);
    out.u16(kPcmFormat);
    out.u16(kChannels);
    out.u32(kFramesPerSecond);
    out.u32(kFramesPerSecond * kBytesPerFrame);
    out.u16(kBytesPerFrame);
    out.u16(kBitsPerSample);
    out.tag("data");
    out.u32(dataBytes);
    return header;
}

std::array<uint8_t, 4> wavSizeField(uint32_t value) {
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

void wavEncode(const float* samples, size_t floatCount, uint8_t* bytes) {
    for (size_t i = 0; i < floatCount; ++i) {
        // Converting the signed sample to uint16 keeps its two's-complement bits; for example, −1
        // becomes 0xFFFF and is written as FF FF.
        const uint16_t bits = uint16_t(wavSample(samples[i]));
        bytes[2 * i] = uint8_t(bits);
        bytes[2 * i + 1] = uint8_t(bits >> 8);
    }
}

}  // namespace Orv
