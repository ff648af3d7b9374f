/*
 * Checks the 16-bit WAV helpers: how wavEncode turns floats into samples (clamping, truncation,
 * NaN and infinities) and what bytes wavHeader produces for a given data size. The header test
 * also patches a zero-size header with the two size fields and expects the full one, which shows
 * that nothing else in the header depends on the size.
 */
#include "io/wav_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Orv {
namespace {

// All inputs go through a single wavEncode call. For example, 0.5 gives 32767 * 0.5 = 16383.5,
// which truncates to 16383: low byte 0xFF, high byte 0x3F.
TEST(WavFormat, ConvertsEachFloatToTheTruncatedClampedSample) {
    struct Case {
        float input;
        uint8_t low;
        uint8_t high;
    };
    const Case cases[] = {
        {1.5f, 0xFF, 0x7F},
        {1.0f, 0xFF, 0x7F},
        {0.99999f, 0xFE, 0x7F},
        {0.5f, 0xFF, 0x3F},
        {0.25f, 0xFF, 0x1F},
        {0.0f, 0x00, 0x00},
        {-0.5f, 0x01, 0xC0},
        {-1.0f, 0x01, 0x80},
        {-1.5f, 0x01, 0x80},
        {std::numeric_limits<float>::quiet_NaN(), 0x00, 0x00},
        // Truncation, not rounding: 32767 * 0.00004 = 1.31 and -1.31.
        {0.00004f, 0x01, 0x00},
        {-0.00004f, 0xFF, 0xFF},
        {std::numeric_limits<float>::infinity(), 0xFF, 0x7F},
        {-std::numeric_limits<float>::infinity(), 0x01, 0x80},
    };
    std::vector<float> samples;
    for (const Case& c : cases) samples.push_back(c.input);
    // Filled with 0xAA so that any byte the encoder leaves unwritten fails the checks.
    std::vector<uint8_t> bytes(2 * samples.size(), 0xAA);
    wavEncode(samples.data(), samples.size(), bytes.data());
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Sample i sits at bytes 2i and 2i+1, low byte first.
        EXPECT_EQ(bytes[2 * i], cases[i].low) << "input " << cases[i].input;
        EXPECT_EQ(bytes[2 * i + 1], cases[i].high) << "input " << cases[i].input;
    }
}

TEST(WavFormat, HeaderDeclaresTheGivenDataSize) {
    const WavHeader expected = {0x52, 0x49, 0x46, 0x46, 0x74, 0x1F, 0xBC, 0x01, 0x57, 0x41, 0x56,
                                0x45, 0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                                0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00, 0x04,
                                0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x50, 0x1F, 0xBC, 0x01};
    EXPECT_EQ(wavHeader(29106000), expected);

    // Only the two size fields depend on the size: the RIFF size (data + 36)
    // at byte 4 and the data size at byte 40, little-endian.
    WavHeader empty = wavHeader(0);
    const auto putSize = [&empty](size_t offset, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) empty[offset + i] = uint8_t(value >> (8 * i));
    };
    putSize(4, 29106036);
    putSize(40, 29106000);
    EXPECT_EQ(empty, expected);
}

}  // namespace
}  // namespace Orv
