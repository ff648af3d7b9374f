// Each effect's block processing against its sample-by-sample process, and
// its quiet skip against processing the silence: random settings, random
// block lengths, bursts of signal between long silences.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "effects/chorus.h"
#include "effects/delay.h"
#include "effects/filter.h"
#include "effects/gain.h"
#include "effects/reverb.h"
#include "effects/reverb_kernels.h"
#include "support/same_samples.h"

namespace Orv::Effects {
namespace {

using Testing::firstDifference;

// Draws from [low, high) with a fresh distribution on each call, so the values depend only on the
// engine's state; two engines copied from one state make the same draws in the same order.
float uniform(std::mt19937& random, float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
}

// Settings drawn from the ranges the song's chains use and around them:
// zero weights, negative factors, cutoffs above the highest, fast and slow
// oscillators, feedback up to where the tails still die away.
void randomize(Filter& filter, std::mt19937& random) {
    // The weights are walked as consecutive parameter numbers from the low weight to the peak
    // weight. About one in three is zero, and the rest can be negative or above 1.
    for (uint32_t weight = Filter::kLowWeight; weight <= Filter::kPeakWeight; ++weight) {
        filter.setParameter(weight, random() % 3 == 0 ? 0.0f : uniform(random, -1.0f, 2.0f));
    }
    // Fractions above 0.5 are included; the filter tests show that the filter treats these the
    // same as 0.5.
    filter.setParameter(Filter::kCutoffFraction, uniform(random, 0.0f, 0.6f));
    filter.setParameter(Filter::kResonance, uniform(random, 0.0f, 0.95f));
    filter.setParameter(Filter::kDrive, uniform(random, 0.0f, 2.0f));
}

// Depths go down to -2 ms and rates down to 0 Hz. A quarter of the draws set the dry weight to
// zero, and negative weights invert a path.
void randomize(Chorus& chorus, std::mt19937& random) {
    chorus.setParameter(Chorus::kLineMilliseconds, uniform(random, 1.0f, 30.0f));
    chorus.setParameter(Chorus::kDepthMilliseconds, uniform(random, -2.0f, 7.0f));
    chorus.setParameter(Chorus::kRateHz, uniform(random, 0.0f, 10.0f));
    chorus.setParameter(Chorus::kDryWeight,
                        random() % 4 == 0 ? 0.0f : uniform(random, -0.5f, 1.0f));
    chorus.setParameter(Chorus::kWetWeight, uniform(random, -0.5f, 1.5f));
}

void randomize(Reverb& reverb, std::mt19937& random) {
    reverb.setParameter(Reverb::kDryLevel, uniform(random, -0.5f, 1.2f));
    reverb.setParameter(Reverb::kWetLevel, uniform(random, -0.5f, 1.2f));
    // Negative feedback and damping lie outside the usual settings; the top feedback of 0.9 still
    // lets tails die out.
    reverb.setParameter(Reverb::kFeedback, uniform(random, -0.3f, 0.9f));
    reverb.setParameter(Reverb::kDamping, uniform(random, -0.2f, 1.0f));
}

void randomize(Gain& gain, std::mt19937& random) {
    gain.setParameter(Gain::kFactor, uniform(random, -4.0f, 4.0f));
}

// One delay in eight has a length of zero, where each output feeds the next. Echo loss between 1
// and 1.3 makes the per-pass factor 1 - loss negative: loss 1.3 gives -0.3, which still decays.
void randomize(Delay& delay, std::mt19937& random) {
    delay.setParameter(Delay::kDelaySeconds,
                       random() % 8 == 0 ? 0.0f : uniform(random, 0.0f, 1.0f));
    delay.setParameter(Delay::kEchoLoss, uniform(random, 0.2f, 1.3f));
}

// Bursts of noise of random level (some near the flush threshold) between
// silences long enough for the longest tails to die away, some of them -0
// (what a negative factor upstream makes of silence).
std::vector<float> burstsAndSilences(std::mt19937& random, size_t length) {
    std::vector<float> signal;
    while (signal.size() < length) {
        // Bursts run from 1 to 3000 samples.
        const size_t burst = random() % 3000 + 1;
        const float level = random() % 5 == 0 ? 0.00002f : uniform(random, 0.0f, 1.5f);
        for (size_t n = 0; n < burst; ++n) {
            signal.push_back(uniform(random, -level, level));
        }
        // resize fills the added frames with the given value. The silence adds 0 to 119999 frames,
        // and one silence in three is made of -0 rather than +0.
        signal.resize(signal.size() + random() % 120000, random() % 3 == 0 ? -0.0f : 0.0f);
    }
    // Cuts the last burst or silence so the signal has exactly `length` frames.
    signal.resize(length);
    return signal;
}

// What moves through silence and the output alone may not show: a delay's
// write position over a line of zeros.
template <typename Kind>
void expectSameMovingState(const Kind&, const Kind&) {}
// Overload resolution prefers this non-template overload to the template for Delay, and likewise
// for Chorus below. Every other kind falls through to the template, which compares nothing.
void expectSameMovingState(const Delay& expected, const Delay& actual) {
    EXPECT_EQ(actual.lineIndex(), expected.lineIndex());
}
void expectSameMovingState(const Chorus& expected, const Chorus& actual) {
    EXPECT_EQ(actual.phases(), expected.phases());
}

// Feeds the same signal to a reference copy sample by sample and to a twin
// in random blocks, skipping a block of zeros of one sign whenever the twin
// says what it returns for them. Returns how many frames were skipped.
template <typename Kind>
size_t expectBlocksMatchSamples(uint32_t seed, size_t length) {
    std::mt19937 random(seed);
    Kind reference;
    Kind twin;
    // Copying the engine copies its state, so the reference and the twin draw identical settings.
    // `random` itself does not move during these draws, so the discard advances it before the
    // input is drawn.
    std::mt19937 settings = random;
    randomize(reference, settings);
    settings = random;
    randomize(twin, settings);
    random.discard(16);

    const std::vector<float> input = burstsAndSilences(random, length);
    std::vector<float> expected(length);
    // The reference uses process on every sample and never skips, so its outputs are the expected
    // values.
    for (size_t n = 0; n < length; ++n) {
        expected[n] = reference.process(input[n]);
    }

    // The odd lengths 1, 7 and 225 leave a remainder after any even number of lanes, so block
    // tails are exercised.
    const uint32_t blockLengths[] = {1, 7, 162, 224, 225, 226, 512, 1500};
    // Blocks are processed in place, so each block's input is overwritten by that block's output.
    std::vector<float> actual = input;
    size_t skipped = 0;
    for (size_t start = 0; start < length;) {
        // With 100 frames left and 512 drawn, the block is 100 frames, so the last block never
        // runs past the end.
        const uint32_t frames = uint32_t(
            std::min<size_t>(blockLengths[random() % std::size(blockLengths)], length - start));
        float* block = actual.data() + start;
        bool silent = true;
        // memcmp compares bits, so a block that mixes +0 and -0 is not uniform. The `== 0.0f` test
        // that follows accepts either sign of zero and rejects NaN.
        for (uint32_t n = 0; n < frames; ++n) {
            silent = silent && std::memcmp(&block[n], &block[0], sizeof(float)) == 0;
        }
        silent = silent && block[0] == 0.0f;
        // Only a uniform block of zeros is offered to the twin, carrying the sign of its zero. An
        // empty answer means the block must be processed normally.
        const std::optional<float> zero = silent ? twin.quietOutput(block[0]) : std::nullopt;
        if (zero) {
            std::fill(block, block + frames, *zero);
            // skipQuiet must move the state exactly as processing those zeros would. The reference
            // really processed them, so any drift shows in later outputs or in
            // expectSameMovingState.
            twin.skipQuiet(frames);
            skipped += frames;
        } else if (random() % 4 == 0) {
            for (uint32_t n = 0; n < frames; ++n) {
                block[n] = twin.process(block[n]);  // the two ways interleave freely
            }
        } else {
            twin.processBlock(block, frames);
        }
        start += frames;
    }
    const long first = firstDifference(expected.data(), actual.data(), length);
    // The failure message is built only when the expectation fails, so `size_t(first)` is used as
    // an index only when `first` is a real position.
    EXPECT_EQ(first, -1) << "seed " << seed << ": sample " << first << " is "
                         << actual[size_t(first)] << " instead of " << expected[size_t(first)];
    expectSameMovingState(reference, twin);
    return skipped;
}

template <typename Kind>
void expectBlocksMatchSamplesOverSeeds() {
    size_t skipped = 0;
    // Twelve seeds of 400000 frames each. The skip count is summed so the test can require that
    // the quiet path ran at least once for this kind.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        skipped += expectBlocksMatchSamples<Kind>(seed, 400000);
    }
    // Without this check, an effect whose quietOutput always answered nothing would pass while
    // testing only the block path.
    EXPECT_GT(skipped, 0u) << "no quiet stretch was skipped";
}

TEST(EffectBlocks, FilterMatchesSampleBySample) {
    expectBlocksMatchSamplesOverSeeds<Filter>();
}
TEST(EffectBlocks, ChorusMatchesSampleBySample) {
    expectBlocksMatchSamplesOverSeeds<Chorus>();
}
TEST(EffectBlocks, ReverbMatchesSampleBySample) {
    expectBlocksMatchSamplesOverSeeds<Reverb>();
}
TEST(EffectBlocks, GainMatchesSampleBySample) {
    expectBlocksMatchSamplesOverSeeds<Gain>();
}
TEST(EffectBlocks, DelayMatchesSampleBySample) {
    expectBlocksMatchSamplesOverSeeds<Delay>();
}

TEST(EffectBlocks, QuietNeedsZeroStateAndFiniteLevels) {
    Reverb reverb;
    EXPECT_TRUE(reverb.isQuiet());
    reverb.process(0.5f);
    EXPECT_FALSE(reverb.isQuiet());
    Reverb infiniteWet;
    infiniteWet.setParameter(Reverb::kWetLevel, std::numeric_limits<float>::infinity());
    // Because the infinite level multiplies the zero state, a fresh reverb with it reports that it
    // is not quiet.
    EXPECT_FALSE(infiniteWet.isQuiet());  // 0 times infinity is not 0

    Delay delay;
    EXPECT_TRUE(delay.isQuiet());
    // 0.00002 is above the flush threshold, so it is stored and the line is no longer silent.
    delay.process(0.00002f);
    EXPECT_FALSE(delay.isQuiet());
    Delay tiny;
    tiny.process(0.000005f);  // stored as 0
    EXPECT_TRUE(tiny.isQuiet());

    Filter filter;
    EXPECT_TRUE(filter.isQuiet());
    filter.process(0.25f);
    EXPECT_FALSE(filter.isQuiet());
    Filter nanWeight;
    nanWeight.setParameter(Filter::kNotchWeight, std::numeric_limits<float>::quiet_NaN());
    // A NaN weight times a zero state is NaN, so a filter with fresh state but a NaN weight is not
    // quiet.
    EXPECT_FALSE(nanWeight.isQuiet());

    Chorus chorus;
    EXPECT_TRUE(chorus.isQuiet());
    chorus.process(-0.1f);
    EXPECT_FALSE(chorus.isQuiet());
}

TEST(EffectBlocks, EveryCombKernelGivesTheScalarBits) {
    const Lanes::KernelList<CombLanesKernel>& kernels = combLanesKernels();
    ASSERT_GE(kernels.count(), 1);
    // The last kernel in the list is taken as the reference, and each earlier kernel must match it
    // bit for bit.
    const CombLanesKernel scalar = kernels[kernels.count() - 1];

    // Lines of different lengths, some values below the flush threshold.
    std::mt19937 random(7);
    constexpr uint32_t kFrames = 300;
    std::vector<std::vector<float>> startLines(kCombLaneCount);
    for (int c = 0; c < kCombLaneCount; ++c) {
        // Lane c has kFrames + c slots, and its pointer (set in run) starts at offset c. For
        // example, lane 2 has 302 slots, its pointer sits at 2, and exactly 300 slots lie ahead.
        startLines[size_t(c)].resize(kFrames + size_t(c));
        for (float& value : startLines[size_t(c)]) {
            // One value in ten lies within ±0.00002, straddling the flush threshold.
            value = random() % 10 == 0 ? uniform(random, -0.00002f, 0.00002f)
                                       : uniform(random, -2.0f, 2.0f);
        }
    }
    std::vector<float> input(kFrames);
    for (float& value : input) value = uniform(random, -1.0f, 1.0f);
    input[3] = 0.0f;
    CombLanes<double> start[kCombLaneCount];
    for (CombLanes<double>& comb : start) {
        comb.store = uniform(random, -1.0f, 1.0f);
        // A difference of two draws spans (-1, 1) and need not be a float value, so the kernels
        // are tested with a full double weight.
        comb.delayedWeight =
            double(uniform(random, 0.0f, 1.0f)) - double(uniform(random, 0.0f, 1.0f));
        comb.storeWeight = uniform(random, 0.0f, 1.0f);
        comb.feedback = uniform(random, 0.0f, 1.0f);
    }

    // The kernel updates `lines` and `combs` in place and returns the per-frame sums. Each call is
    // handed its own copies so that runs stay independent.
    auto run = [&](CombLanesKernel kernel, std::vector<std::vector<float>>& lines,
                   CombLanes<double>* combs) {
        float* pointers[kCombLaneCount];
        for (int c = 0; c < kCombLaneCount; ++c) pointers[c] = lines[size_t(c)].data() + c;
        std::vector<float> sums(kFrames);
        kernel(pointers, input.data(), sums.data(), kFrames, combs);
        return sums;
    };
    std::vector<std::vector<float>> expectedLines = startLines;
    CombLanes<double> expectedCombs[kCombLaneCount];
    std::copy(std::begin(start), std::end(start), expectedCombs);
    const std::vector<float> expected = run(scalar, expectedLines, expectedCombs);
    for (int k = 0; k < kernels.count() - 1; ++k) {
        std::vector<std::vector<float>> lines = startLines;
        CombLanes<double> combs[kCombLaneCount];
        std::copy(std::begin(start), std::end(start), combs);
        const std::vector<float> sums = run(kernels[k], lines, combs);
        EXPECT_EQ(firstDifference(expected.data(), sums.data(), sums.size()), -1) << "kernel " << k;
        for (int c = 0; c < kCombLaneCount; ++c) {
            EXPECT_EQ(firstDifference(expectedLines[size_t(c)].data(), lines[size_t(c)].data(),
                                      lines[size_t(c)].size()),
                      -1)
                << "kernel " << k << " lane " << c;
            // A byte comparison treats 0 and -0 as different, as well as differing NaN bits, which
            // == would let through.
            EXPECT_EQ(std::memcmp(&combs[c], &expectedCombs[c], sizeof combs[c]), 0)
                << "kernel " << k << " lane " << c;
        }
    }
}

TEST(EffectBlocks, EveryAllpassKernelGivesThePlainBits) {
    const Lanes::KernelList<AllpassRunKernel>& kernels = allpassRunKernels();
    ASSERT_GE(kernels.count(), 1);
    std::mt19937 random(11);
    std::vector<float> startSlots(333);
    std::vector<float> input(333);
    for (float& value : startSlots) {
        value =
            random() % 8 == 0 ? uniform(random, -0.00002f, 0.00002f) : uniform(random, -2.0f, 2.0f);
    }
    for (float& value : input) value = uniform(random, -1.0f, 1.0f);
    // The plain steps, one frame after another.
    std::vector<float> expectedSlots = startSlots;
    std::vector<float> expected = input;
    for (size_t f = 0; f < input.size(); ++f) {
        // With a slot of 0.5 and an input of 0.25, delayed is 0.5, stored is 0.25 + 0.25 = 0.5,
        // the output is 0.5 - 0.25 = 0.25, and the slot becomes 0.5. Both results are rounded to
        // float at each step.
        const double delayed = flushTiny(expectedSlots[f]);
        const float stored = static_cast<float>(double(expected[f]) + delayed * 0.5);
        expected[f] = static_cast<float>(delayed - 0.5 * double(stored));
        expectedSlots[f] = stored;
    }
    // Every kernel, over runs that leave frames short of a whole vector.
    for (int k = 0; k < kernels.count(); ++k) {
        // Each count is run from fresh copies. Only the first `frames` samples and slots are
        // compared, and the samples after them must be untouched.
        for (const uint32_t frames : {333u, 3u, 1u, 6u}) {
            std::vector<float> slots = startSlots;
            std::vector<float> samples = input;
            kernels[k](slots.data(), samples.data(), frames, 0.5);
            EXPECT_EQ(firstDifference(expected.data(), samples.data(), frames), -1)
                << "kernel " << k << ", " << frames << " frames";
            EXPECT_EQ(std::memcmp(expectedSlots.data(), slots.data(), frames * sizeof(float)), 0)
                << "kernel " << k << ", " << frames << " frames";
            EXPECT_EQ(std::memcmp(input.data() + frames, samples.data() + frames,
                                  (input.size() - frames) * sizeof(float)),
                      0)
                << "kernel " << k << " ran past " << frames << " frames";
        }
    }
}

TEST(EffectBlocks, FiltersSideBySideMatchTheirOwnBlocks) {
    // One to four filters in lanes, with every kernel the processor runs,
    // over several blocks (longer and shorter than the scratch of unused
    // lanes), against each filter's own processBlock.
    for (int kernel = 0; kernel < Filter::laneKernels(); ++kernel) {
        for (int count = 1; count <= Filter::kMaxLanes; ++count) {
            // Each kernel and lane count gets its own seed; for example, kernel 1 with 3 filters
            // uses seed 103.
            std::mt19937 random(uint32_t(100 * kernel + count));
            std::vector<std::unique_ptr<Filter>> expected;
            std::vector<std::unique_ptr<Filter>> actual;
            for (int c = 0; c < count; ++c) {
                expected.push_back(std::make_unique<Filter>());
                actual.push_back(std::make_unique<Filter>());
                // The expected filter draws from a copy and the actual filter draws from `random`
                // itself. Both therefore get the same settings, and `random` moves on so the next
                // lane differs.
                std::mt19937 settings = random;
                randomize(*expected.back(), settings);
                randomize(*actual.back(), random);
            }
            // Each block a short burst and then silence, long enough at the
            // end for the states to decay through the flush threshold.
            for (const uint32_t frames : {162u, 1u, 600u, 257u, 30000u}) {
                std::vector<std::vector<float>> signals(size_t(count),
                                                        std::vector<float>(frames, 0.0f));
                for (auto& signal : signals) {
                    // With one frame, only that frame is drawn; otherwise the first 40 frames are
                    // noise and the rest stay zero.
                    for (uint32_t n = 0; n < std::min(frames, 40u); ++n)
                        signal[n] = uniform(random, -1.0f, 1.0f);
                }
                // The expected filters process `signals` in place and the lanes process `outputs`;
                // both start from identical input.
                std::vector<std::vector<float>> outputs = signals;
                Filter* filters[Filter::kMaxLanes];
                float* blocks[Filter::kMaxLanes];
                for (int c = 0; c < count; ++c) {
                    expected[size_t(c)]->processBlock(signals[size_t(c)].data(), frames);
                    filters[c] = actual[size_t(c)].get();
                    blocks[c] = outputs[size_t(c)].data();
                }
                Filter::processBlocks(filters, blocks, count, frames, kernel);
                for (int c = 0; c < count; ++c) {
                    EXPECT_EQ(firstDifference(signals[size_t(c)].data(), outputs[size_t(c)].data(),
                                              frames),
                              -1)
                        << "kernel " << kernel << ", " << count << " filters, lane " << c << ", "
                        << frames << " frames";
                    // Matching isQuiet results show that the lanes left the same state behind as
                    // the filters' own blocks.
                    EXPECT_EQ(actual[size_t(c)]->isQuiet(), expected[size_t(c)]->isQuiet());
                }
            }
        }
    }
}

}  // namespace
}  // namespace Orv::Effects
