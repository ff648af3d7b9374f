/*
 * Checks decodeEmbeddedSample and loadEmbeddedSamples against hand-traced values. The decoder
 * turns each byte block into a DecodedSample twice as long. The bytes are read as signed steps and
 * summed into running values. Each running value is doubled, and a midpoint is placed after it.
 * loadEmbeddedSamples must store the decode of four slices of the embedded recording bytes in a
 * SampleBank, bit for bit. All float comparisons are exact, so expected values are written as
 * integer numerators over 127.
 */
#include "samples/embedded_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "samples/recordings_data.h"
#include "samples/sample_bank.h"

namespace Orv {
namespace {

// Decoded values are integer numerators over 127.
float over127(int numerator) {
    // The division is done in double and rounded to float once. Exact comparisons then require the
    // decoder's value to equal this rounding.
    return static_cast<float>(numerator / 127.0);
}

TEST(DecodeEmbeddedSample, DoublesTheRateByInterpolatingRunningSums) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<int> numerators;  // the first decoded samples times 127
    };
    // Worked case {0x04, 0x02}: steps 4 and 2 give running values 4 and 6, doubled to 8 and 12.
    // The output is 8, the midpoint 10, then 12, and 12 again because the last value has no
    // successor. In "extremes", 0xc0 is -64 and 0x7c is 124, so the running values are -64 and 60.
    const Case cases[] = {
        {"one byte repeats its doubled value", {0xfe}, {-4, -4}},
        {"one positive byte", {0x3c}, {120, 120}},
        {"the last pair repeats the last value", {0x04, 0x02}, {8, 10, 12, 12}},
        {"kick opening",
         {0xfe, 0x02, 0x00, 0xfe, 0x08, 0xf4, 0x04, 0x0a},
         {-4, -2, 0, 0, 0, -2, -4, 4}},
        {"hat opening", {0x00, 0x00, 0x3c, 0x8c, 0x42, 0xec}, {0, 0, 0, 60, 120, 4}},
        {"crash opening", {0x0a, 0xf6, 0xf0, 0x16, 0xe6, 0x2c}, {20, 10, 0, -16, -32, -10}},
        // The extremes the stored data may reach: -64 and 60.
        {"extremes", {0xc0, 0x7c}, {-128, -4, 120, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedSample decoded = decodeEmbeddedSample(c.bytes);
        // The output length is always twice the byte count, including the one-byte cases.
        ASSERT_EQ(decoded.length, 2 * c.bytes.size());
        // Only the leading numerators.size() outputs are checked.
        for (size_t k = 0; k < c.numerators.size(); ++k) {
            EXPECT_EQ(decoded.data[k], over127(c.numerators[k])) << "sample " << k;
        }
    }
}

// The same kick bytes as above, with the expected floats written out as literals (-4/127, -2/127,
// ...) so the check does not rest on over127.
TEST(DecodeEmbeddedSample, KickOpeningGivesItsKnownFirstSamples) {
    const std::vector<uint8_t> bytes = {0xfe, 0x02, 0x00, 0xfe, 0x08, 0xf4, 0x04, 0x0a};
    const float expected[] = {-0.031496063f, -0.015748031f, 0.0f,          0.0f,
                              0.0f,          -0.015748031f, -0.031496063f, 0.031496063f};
    const DecodedSample decoded = decodeEmbeddedSample(bytes);
    for (size_t k = 0; k < std::size(expected); ++k) {
        EXPECT_EQ(decoded.data[k], expected[k]) << "sample " << k;
    }
}

TEST(DecodeEmbeddedSample, LeadingZeroBytesGiveSilenceUpToTheFirstStep) {
    // Twenty zero bytes and then a step: sample 39 is the first non-zero one,
    // half-way between v[19] = 0 and v[20].
    std::vector<uint8_t> bytes(24, 0);
    // Running values are 0 up to index 19, then 6 at index 20, doubled to 12. That value lands at
    // output 40, with midpoints of 6 at outputs 39 and 41.
    bytes[20] = 0x06;
    bytes[21] = 0xfa;  // back to 0, as every block ends
    const DecodedSample decoded = decodeEmbeddedSample(bytes);
    for (uint32_t k = 0; k < 39; ++k) {
        ASSERT_EQ(decoded.data[k], 0.0f) << "sample " << k;
    }
    EXPECT_EQ(decoded.data[39], over127(6));
    EXPECT_EQ(decoded.data[40], over127(12));
    EXPECT_EQ(decoded.data[41], over127(6));
    // The -6 step brings the running value back to 0, so outputs 42 to 47 must be silent.
    for (uint32_t k = 42; k < decoded.length; ++k) {
        ASSERT_EQ(decoded.data[k], 0.0f) << "sample " << k;
    }
}

TEST(LoadEmbeddedSamples, AddsTheFourBlocksAsIds100To103) {
    struct Block {
        int32_t id;
        size_t offset;
        size_t bytes;
    };
    // The slices are contiguous and their sizes add to 65536, the whole recording span.
    const Block blocks[] = {{100, 0, 8192},
                            {101, 8192, 8192},
                            {102, 16384, 16384},
                            {103, 32768, 32768}};
    const std::span<const uint8_t> recordings = embeddedRecordingBytes();
    // Checked first so that every subspan below lies inside the span.
    ASSERT_EQ(recordings.size(), 65536u);

    // EmptyTag gives a bank where findSample returns null for ids never added, so only the loaded
    // blocks are found.
    SampleBank bank{SampleBank::EmptyTag{}};
    loadEmbeddedSamples(bank);
    for (const Block& block : blocks) {
        SCOPED_TRACE(testing::Message() << "id " << block.id);
        const Sample* sample = bank.findSample(block.id);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->rootFrequency, 440.0f);
        ASSERT_EQ(sample->length, 2 * block.bytes);
        const DecodedSample expected =
            decodeEmbeddedSample(recordings.subspan(block.offset, block.bytes));
        // memcmp compares the bit patterns, so the bank must hold exactly the decoder's output for
        // that slice.
        EXPECT_EQ(std::memcmp(sample->data.get(), expected.data.get(),
                              expected.length * sizeof(float)),
                  0);
    }
    // Added in order: the newest entry is the last block.
    ASSERT_NE(bank.head, nullptr);
    // The head is the most recently added entry, so 103 at the head means the blocks were added in
    // id order.
    EXPECT_EQ(bank.head->id, 103);
}

// Pins each loaded recording's first values, its first and last non-zero index, and its value
// range.
TEST(LoadEmbeddedSamples, TheCommittedRecordingsDecodeToTheirKnownShapes) {
    struct Recording {
        int32_t id;
        std::vector<int> opening;  // first samples times 127
        uint32_t firstNonZero;
        uint32_t lastNonZero;  // silence after it to the end
    };
    const Recording recordings[] = {
        {100, {-4, -2, 0, 0, 0, -2, -4, 4}, 0, 10047},
        {101, {0, 0, 0}, 39, 8213},
        {102, {0, 0, 0, 60, 120, 4}, 3, 2301},
        {103, {20, 10, 0, -16, -32, -10}, 0, 38109},
    };
    SampleBank bank{SampleBank::EmptyTag{}};
    loadEmbeddedSamples(bank);
    for (const Recording& r : recordings) {
        SCOPED_TRACE(testing::Message() << "id " << r.id);
        const Sample& sample = *bank.findSample(r.id);
        for (size_t k = 0; k < r.opening.size(); ++k) {
            EXPECT_EQ(sample.data[k], over127(r.opening[k])) << "sample " << k;
        }
        // first starts at length and last at 0, so an all-silent sample would report first ==
        // length.
        uint32_t first = sample.length;
        uint32_t last = 0;
        for (uint32_t k = 0; k < sample.length; ++k) {
            const float value = sample.data[k];
            if (value != 0.0f) {
                first = std::min(first, k);
                last = k;
            }
            // The bounds are -128/127 and 120/127, the doubled running extremes -64 and 60 from
            // the "extremes" case.
            ASSERT_GE(value, over127(-128)) << "sample " << k;
            ASSERT_LE(value, over127(120)) << "sample " << k;
        }
        EXPECT_EQ(first, r.firstNonZero);
        EXPECT_EQ(last, r.lastNonZero);
    }
}

}  // namespace
}  // namespace Orv
