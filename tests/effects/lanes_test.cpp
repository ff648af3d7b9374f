// The lane operations the effects' steps are built from, at every width the
// processor runs against the double lane: at the values where vector code
// could part from the scalar, the flush threshold's edges, zeros of both
// signs, NaN, infinities and doubles halfway between two floats.

#include "base/lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Orv::Lanes {
namespace {

constexpr uint32_t kValues = 24;  // a whole number of every lane type

struct Results {
    double rounded[kValues];
    double flushed[kValues];
    float stored[kValues];     // loadFloats, then storeFloats
    float scattered[kValues];  // gatherFloats from columns, then scatterFloats to them
};

template <typename V>
struct EdgeRun {
    ORVALY_LANES_INLINE static void run(const double* values, const float* floats,
                                        Results* results) {
        for (uint32_t i = 0; i < kValues; i += uint32_t(kWidth<V>)) {
            const V lanes = loadDoubles<V>(values + i);
            storeDoubles(results->rounded + i, roundToFloat(lanes));
            storeDoubles(results->flushed + i, flushTiny(lanes));
            storeFloats(results->stored + i, loadFloats<V>(floats + i));
        }
        // Each value in a column of its own, read and written at slot 1.
        float columns[kValues][2] = {};
        float* pointers[kValues];
        for (uint32_t i = 0; i < kValues; ++i) {
            columns[i][1] = floats[i];
            pointers[i] = columns[i];
        }
        for (uint32_t i = 0; i < kValues; i += uint32_t(kWidth<V>)) {
            const V lanes = gatherFloats<V>(pointers + i, 1);
            scatterFloats(pointers + i, 0, lanes);
        }
        for (uint32_t i = 0; i < kValues; ++i) {
            results->scattered[i] = columns[i][0];
        }
    }
};

using EdgeKernel = void (*)(const double* values, const float* floats, Results* results);

template <typename T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Lanes, EveryWidthRoundsFlushesAndMovesAsTheDoubleLane) {
    const double threshold = double(kFlushThreshold);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // 1 + 2^-24 lies halfway between 1 and the next float: rounds to even.
    const double halfway = 1.0 + std::ldexp(1.0, -24);
    const double values[kValues] = {threshold,
                                    -threshold,
                                    std::nextafter(threshold, 0.0),
                                    -std::nextafter(threshold, 0.0),
                                    std::nextafter(threshold, 1.0),
                                    0.0,
                                    -0.0,
                                    nan,
                                    -nan,
                                    infinity,
                                    -infinity,
                                    halfway,
                                    -halfway,
                                    1.0 + 3.0 * std::ldexp(1.0, -24),
                                    1e-310,
                                    -1e-310,
                                    1e39,
                                    -1e39,
                                    0.1,
                                    -2.5,
                                    0.5,
                                    3.0e-5,
                                    -7.0e-6,
                                    1.0};
    float floats[kValues];
    for (uint32_t i = 0; i < kValues; ++i) {
        floats[i] = static_cast<float>(values[i]);
    }

    const KernelList<EdgeKernel> kernels = KernelList<EdgeKernel>::of<EdgeRun>();
    ASSERT_GE(kernels.count(), 1);
    Results expected{};
    kernels[kernels.count() - 1](values, floats, &expected);
    // The double lane itself does what the scalar operations do.
    for (uint32_t i = 0; i < kValues; ++i) {
        const double rounded = double(static_cast<float>(values[i]));
        const double flushed = std::fabs(values[i]) < threshold ? 0.0 : values[i];
        EXPECT_TRUE(sameBits(expected.rounded[i], rounded) ||
                    (std::isnan(rounded) && std::isnan(expected.rounded[i])))
            << "value " << i;
        EXPECT_TRUE(sameBits(expected.flushed[i], flushed) || std::isnan(flushed)) << "value " << i;
        EXPECT_TRUE(sameBits(expected.stored[i], floats[i])) << "value " << i;
        EXPECT_TRUE(sameBits(expected.scattered[i], floats[i])) << "value " << i;
    }
    for (int k = 0; k < kernels.count() - 1; ++k) {
        Results actual{};
        kernels[k](values, floats, &actual);
        for (uint32_t i = 0; i < kValues; ++i) {
            EXPECT_TRUE(sameBits(actual.rounded[i], expected.rounded[i]))
                << "kernel " << k << ", value " << i;
            EXPECT_TRUE(sameBits(actual.flushed[i], expected.flushed[i]))
                << "kernel " << k << ", value " << i;
            EXPECT_TRUE(sameBits(actual.stored[i], expected.stored[i]))
                << "kernel " << k << ", value " << i;
            EXPECT_TRUE(sameBits(actual.scattered[i], expected.scattered[i]))
                << "kernel " << k << ", value " << i;
        }
    }
}

}  // namespace
}  // namespace Orv::Lanes
