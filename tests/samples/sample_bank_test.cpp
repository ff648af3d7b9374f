/*
 * Tests SampleBank on its own and as the default constructor fills it. Lookup by id must return
 * the newest entry under that id, and null for ids never added. The default bank must hold seven
 * generated waves in a fixed list order with fixed contents, pinned by an FNV-1a hash of each
 * sample's float bits. One Random must feed the noise wave first and then the pad. Two banks built
 * in one process must be bitwise equal.
 */
#include "samples/sample_bank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "samples/basic_waves.h"
#include "samples/pad_generator.h"
#include "samples/random.h"

namespace Orv {
namespace {

// FNV-1a over the bits of a sample's values.
uint64_t hashOf(const Sample& sample) {
    // 64-bit FNV-1a offset basis; each byte is XORed in and then multiplied by the FNV prime.
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t i = 0; i < sample.length; ++i) {
        uint32_t bits;
        // memcpy reads the float's bit pattern without breaking aliasing rules.
        std::memcpy(&bits, &sample.data[i], sizeof bits);
        for (int byte = 0; byte < 4; ++byte) {
            // Bytes are taken low to high by shifting, so the hash does not depend on the host's
            // byte order.
            hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 1099511628211ull;
        }
    }
    return hash;
}

bool sameBits(const Sample& sample, const float* expected) {
    // Compares sample.length floats, so expected must point at no fewer values than that.
    return std::memcmp(sample.data.get(), expected, sample.length * sizeof(float)) == 0;
}

// Returns an owning pointer to const floats, the form addSample takes ownership of.
std::unique_ptr<const float[]> valuesOf(std::initializer_list<float> list) {
    auto data = std::make_unique<float[]>(list.size());
    std::copy(list.begin(), list.end(), data.get());
    return data;
}

TEST(SampleBank, FindsTheNewestEntryUnderAnIdAndNothingForAMissingOne) {
    SampleBank bank{SampleBank::EmptyTag{}};
    EXPECT_EQ(bank.findSample(10), nullptr);

    auto first = valuesOf({0.5f});
    // The raw address is saved before the move, so the test can later check that the bank stores
    // this same buffer.
    const float* firstData = first.get();
    bank.addSample(10, 1.0f, 1, std::move(first));
    bank.addSample(11, 2.0f, 2, valuesOf({0.25f, -0.25f}));
    const Sample* older = bank.findSample(10);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->data.get(), firstData);  // kept, not copied
    EXPECT_EQ(older->rootFrequency, 1.0f);
    EXPECT_EQ(older->length, 1u);

    // A second entry under id 10; from here findSample(10) must return it rather than the older
    // one.
    bank.addSample(10, 3.0f, 3, valuesOf({1.0f, 2.0f, 3.0f}));
    const Sample* newer = bank.findSample(10);
    ASSERT_NE(newer, nullptr);
    EXPECT_NE(newer, older);
    EXPECT_EQ(newer->rootFrequency, 3.0f);
    EXPECT_EQ(newer->length, 3u);
    EXPECT_EQ(bank.findSample(11)->rootFrequency, 2.0f);
    EXPECT_EQ(bank.findSample(17), nullptr);
}

TEST(SampleBank, ConstructionAddsTheGeneratedWavesInOrder) {
    SampleBank bank;

    struct Expected {
        int32_t id;
        uint32_t length;
        float rootFrequency;
    };
    // Newest first: the pad after the six basic waves, which were added as
    // sine, saw, square, triangle, pulse, noise.
    const std::vector<Expected> expected = {
        {15, 262144, 110.0f}, {16, 44100, 1.0f}, {14, 44100, 1.0f}, {12, 44100, 1.0f},
        {13, 44100, 1.0f},    {11, 44100, 1.0f}, {10, 44100, 1.0f},
    };
    // Walks the list from the newest entry through next. It expects exactly these seven entries
    // and then null.
    const SampleEntry* entry = bank.head.get();
    for (const Expected& e : expected) {
        ASSERT_NE(entry, nullptr) << "missing id " << e.id;
        EXPECT_EQ(entry->id, e.id);
        EXPECT_EQ(entry->sample->length, e.length) << "id " << e.id;
        EXPECT_EQ(entry->sample->rootFrequency, e.rootFrequency) << "id " << e.id;
        // Each id's lookup must land on this very entry, so no other entry shadows it.
        EXPECT_EQ(bank.findSample(e.id), entry->sample.get());
        entry = entry->next.get();
    }
    EXPECT_EQ(entry, nullptr);

    // Recorded from this implementation once every figure the other tests pin
    // matched; any change to a generator's arithmetic or order shows here.
    struct Golden {
        int32_t id;
        uint64_t hash;
    };
    // Any change to a generator's arithmetic or draw order changes at least one of these hashes.
    const Golden goldens[] = {
        {10, 14353792863795989166ull}, {11, 1042732634287313260ull}, {12, 14458030956305840737ull},
        {13, 8894492711687839685ull},  {14, 7479153176638305477ull}, {15, 10402950037552569433ull},
        {16, 10079325435856835894ull},
    };
    for (const Golden& g : goldens) {
        EXPECT_EQ(hashOf(*bank.findSample(g.id)), g.hash) << "id " << g.id;
    }
}

// One generator seeded with 2 gives the noise its first 44 100 draws and the
// pad the 131 072 after them.
TEST(SampleBank, NoiseTakesTheFirstDrawsAndThePadTheNext) {
    SampleBank bank;
    Random random;
    const BasicWaves waves = generateBasicWaves(random);
    // The pad draws from the same generator after the basic waves; matching the bank proves the
    // bank used this order.
    const auto pad = generatePadWave(35.0f, random);
    EXPECT_TRUE(sameBits(*bank.findSample(kNoiseSampleId), waves.noise.get()));
    EXPECT_TRUE(sameBits(*bank.findSample(kPadSampleId), pad.get()));

    uint32_t seed = Random::kInitialSeed;
    // Each draw multiplies the seed by 16807 modulo 2^32, since uint32_t wraps. For example, the
    // first draw takes 2 to 33614. That makes 44100 + 131072 multiplications in all.
    for (int i = 0; i < 44100 + 131072; ++i) seed *= 16807u;
    EXPECT_EQ(random.seed(), seed);
}

// Both banks must be bitwise equal. Constructing the first bank therefore must not change what the
// second one generates.
TEST(SampleBank, TwoBanksInOneProcessHoldTheSameWaves) {
    SampleBank first;
    SampleBank second;
    for (int32_t id : {kSineSampleId, kSawSampleId, kTriangleSampleId, kSquareSampleId,
                       kPulseSampleId, kPadSampleId, kNoiseSampleId}) {
        const Sample* a = first.findSample(id);
        const Sample* b = second.findSample(id);
        ASSERT_NE(a, nullptr) << "id " << id;
        ASSERT_NE(b, nullptr) << "id " << id;
        ASSERT_EQ(a->length, b->length) << "id " << id;
        EXPECT_TRUE(sameBits(*b, a->data.get())) << "id " << id;
    }
}

}  // namespace
}  // namespace Orv
