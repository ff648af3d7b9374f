// The committed drum recordings: that the tool still writes them byte for byte,
// and that they hold the figures the program relies on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "recordings/drum_synth.h"
#include "samples/recordings_layout.h"

namespace {

// If the file cannot be opened this returns an empty vector rather than failing; the size
// assertions in each test below then report it.
std::vector<uint8_t> readCommittedRecordings() {
    std::ifstream in(ORVALY_COMMITTED_RECORDINGS, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One block's figures. Decoded sample indices are at the output rate (two per
// stored byte); "non-zero" means a decoded float other than 0.0.
struct BlockFigures {
    const char* name;
    uint32_t offset;
    uint32_t bytes;
    // These are the expected first stored bytes of the block. An empty list checks nothing,
    // because std::equal over an empty range is true.
    std::vector<uint8_t> openingBytes;
    uint32_t firstNonZeroSample;
    uint32_t lastNonZeroSample;
};

// The offsets and lengths must tile the 65536-byte file in order. The last two numbers are indices
// into the doubled output, so they can run up to twice the block's byte count: the crash's last
// non-zero sample, 38109, lies within the 65536 decoded samples of its 32768 bytes.
const BlockFigures kBlocks[] = {
    {"kick, id 100", 0, 8192, {0xfe, 0x02, 0x00, 0xfe, 0x08, 0xf4, 0x04, 0x0a}, 0, 10047},
    {"snare, id 101", 8192, 8192, {}, 39, 8213},
    {"closed hat, id 102", 16384, 16384, {0x00, 0x00, 0x3c, 0x8c, 0x42, 0xec}, 3, 2301},
    {"crash, id 103", 32768, 32768, {0x0a, 0xf6, 0xf0, 0x16, 0xe6, 0x2c}, 0, 38109},
};

// Difference decoding, then the rate doubling, kept in integers: decoded
// sample k is doubled[k] / 127, so it is 0.0 exactly when doubled[k] is 0.
struct DecodedBlock {
    std::vector<int32_t> values;
    std::vector<int32_t> doubled;
};

// Rebuilds the running sums from the signed differences, then doubles the rate. Each value v[i] is
// followed by v[i]+v[i+1], which stands for twice their midpoint, and the last value is written
// twice, so doubled has exactly 2n entries. For bytes {2, 4} the values are {2, 6} and doubled is
// {4, 8, 12, 12}. n must not be zero.
DecodedBlock decode(const uint8_t* bytes, uint32_t n) {
    DecodedBlock block;
    int32_t running = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // The cast reads each byte as a signed difference, so 0xfe adds -2.
        running += static_cast<int8_t>(bytes[i]);
        block.values.push_back(running);
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        block.doubled.push_back(2 * block.values[i]);
        block.doubled.push_back(block.values[i] + block.values[i + 1]);
    }
    block.doubled.push_back(2 * block.values[n - 1]);
    block.doubled.push_back(2 * block.values[n - 1]);
    return block;
}

TEST(Recordings, ToolRegeneratesTheCommittedFile) {
    const std::vector<uint8_t> committed = readCommittedRecordings();
    const std::vector<uint8_t> regenerated = Orv::Recordings::synthesizeRecordings();
    ASSERT_EQ(regenerated.size(), committed.size());
    // std::mismatch reads committed in step with regenerated, and the size assertion above keeps
    // it from running past committed's end.
    const auto mismatch = std::mismatch(regenerated.begin(), regenerated.end(), committed.begin());
    EXPECT_TRUE(mismatch.first == regenerated.end())
        << "first difference at byte " << (mismatch.first - regenerated.begin())
        << "; rebuild the regenerate_recordings target if the design changed on purpose";
}

TEST(Recordings, BlocksFillTheFileBackToBack) {
    const std::vector<uint8_t> committed = readCommittedRecordings();
    // The four blocks of 8192, 8192, 16384 and 32768 bytes sum to 65536.
    ASSERT_EQ(committed.size(), 65536u);
    uint32_t offset = 0;
    for (size_t b = 0; b < std::size(kBlocks); ++b) {
        EXPECT_EQ(kBlocks[b].offset, offset) << kBlocks[b].name;
        EXPECT_EQ(kBlocks[b].bytes, Orv::kRecordingBlocks[b].lengthBytes) << kBlocks[b].name;
        offset += kBlocks[b].bytes;
    }
    EXPECT_EQ(offset, committed.size());
}

TEST(Recordings, EachBlockMeetsItsFigures) {
    const std::vector<uint8_t> committed = readCommittedRecordings();
    ASSERT_EQ(committed.size(), 65536u);
    int32_t lowest = 0;
    int32_t highest = 0;
    for (const BlockFigures& figures : kBlocks) {
        SCOPED_TRACE(figures.name);
        const uint8_t* bytes = committed.data() + figures.offset;
        const DecodedBlock block = decode(bytes, figures.bytes);

        EXPECT_TRUE(std::equal(figures.openingBytes.begin(), figures.openingBytes.end(), bytes));
        // Even differences added to a start of 0 keep every running value on the even grid.
        EXPECT_TRUE(
            std::all_of(bytes, bytes + figures.bytes, [](uint8_t b) { return b % 2 == 0; }));

        const auto [low, high] = std::minmax_element(block.values.begin(), block.values.end());
        EXPECT_GE(*low, -64);
        EXPECT_LE(*high, 60);
        lowest = std::min(lowest, *low);
        highest = std::max(highest, *high);
        // A running sum of 0 at the end means the block finishes at silence.
        EXPECT_EQ(block.values.back(), 0) << "running sum must return to 0";

        const auto isSound = [](int32_t u) { return u != 0; };
        const auto first = std::find_if(block.doubled.begin(), block.doubled.end(), isSound);
        // last is a reverse iterator, so the expression rend() - last - 1 below turns it back into
        // a forward index into doubled.
        const auto last = std::find_if(block.doubled.rbegin(), block.doubled.rend(), isSound);
        ASSERT_TRUE(first != block.doubled.end());
        EXPECT_EQ(first - block.doubled.begin(), figures.firstNonZeroSample);
        // Everything after the last non-zero sample is silence, to the block's end.
        EXPECT_EQ(block.doubled.rend() - last - 1, figures.lastNonZeroSample);
    }
    // Across all the blocks, each limit must actually be reached, not merely respected.
    EXPECT_EQ(lowest, -64) << "the recordings must reach the bottom of the range";
    EXPECT_EQ(highest, 60) << "the recordings must reach the top of the range";
}

}  // namespace
