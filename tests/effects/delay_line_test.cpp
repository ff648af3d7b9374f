// The line's knowledge of what it holds, against a scan of its slots after
// every write: stores and runs written in place, of +0, -0, small and large
// values, while it is silent and while it is loud, with the index moved
// about as the effects move it.

#include "effects/delay_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace Orv::Effects {
namespace {

template <bool kKnowsNegativeZero>
void expectCountsMatchAScan(uint32_t seed) {
    constexpr int32_t kCapacity = 37;
    DelayLine<kKnowsNegativeZero> line(kCapacity);
    std::mt19937 engine(seed);
    const auto random = [&engine] { return uint32_t(engine()); };
    const float values[] = {0.0f, -0.0f, 0.0f, -0.0f, 1e-30f, -0.5f, 0.25f};
    const auto pick = [&] {
        // Long stretches of zeros, so that the line goes silent now and then.
        const bool silent = (random() / 64) % 4 != 0;
        return values[random() % (silent ? 4 : 7)];
    };
    for (int step = 0; step < 4000; ++step) {
        if (random() % 3 == 0) {
            const uint32_t run = 1 + random() % uint32_t(line.slotsToEnd());
            float* slots = line.current();
            for (uint32_t i = 0; i < run; ++i) {
                slots[i] = pick();
            }
            line.wroteInPlace(run);
            line.moveTo(int32_t((uint32_t(line.index()) + run) % uint32_t(kCapacity)));
        } else {
            line.store(pick());
            line.moveTo(int32_t(random() % uint32_t(kCapacity)));
        }
        bool onlyZeros = true;
        bool negativeZero = false;
        for (int32_t slot = 0; slot < kCapacity; ++slot) {
            onlyZeros = onlyZeros && line.at(slot) == 0.0f;
            negativeZero = negativeZero || (line.at(slot) == 0.0f && std::signbit(line.at(slot)));
        }
        // Asked only now and then, so that unknown counts build up.
        if (random() % 5 == 0) {
            ASSERT_EQ(line.holdsOnlyZeros(), onlyZeros) << "step " << step;
            if constexpr (kKnowsNegativeZero) {
                ASSERT_EQ(line.holdsNegativeZero(), negativeZero) << "step " << step;
            }
        }
    }
}

TEST(DelayLine, KnowsWhetherItHoldsOnlyZerosAndAnyNegativeZero) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        expectCountsMatchAScan<true>(seed);
        expectCountsMatchAScan<false>(seed);
    }
}

}  // namespace
}  // namespace Orv::Effects
