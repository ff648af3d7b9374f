#include "samples/random.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Orv {
namespace {

TEST(Random, FirstDrawsFromSeedTwo) {
    struct Draw {
        uint32_t seedAfter;
        float value;
    };
    // The third product wraps past 2^31 and reads back negative.
    const Draw draws[] = {
        {33614u, 1.5652739e-05f},
        {564950498u, 0.26307559f},
        {3245295726u, -0.48879141f},
        {1895574978u, 0.88269591f},
    };
    Random random;
    EXPECT_EQ(random.seed(), 2u);
    for (size_t i = 0; i < std::size(draws); ++i) {
        SCOPED_TRACE(testing::Message() << "draw " << i + 1);
        EXPECT_EQ(random.next(), draws[i].value);
        EXPECT_EQ(random.seed(), draws[i].seedAfter);
    }
    EXPECT_EQ(static_cast<int32_t>(3245295726u), -1049671570);
}

TEST(Random, ExtremeSeedsGiveMinusOneAndJustBelowOne) {
    // 16807 is odd, so it is invertible modulo 2^32: pick seeds whose product
    // lands on the extremes of the signed range.
    uint32_t inverse = 1;
    for (int i = 0; i < 5; ++i) inverse *= 2u - 16807u * inverse;  // Newton step mod 2^32
    ASSERT_EQ(16807u * inverse, 1u);

    Random lowest(0x80000000u * inverse);
    EXPECT_EQ(lowest.next(), -1.0f);
    // 2^31 - 1 times 2^-31 rounds to 1.0f in float; the range is [-1, 1]
    // after rounding, [-1, 1) before.
    Random highest(0x7fffffffu * inverse);
    EXPECT_EQ(highest.next(), 1.0f);
    Random zero(0);
    EXPECT_EQ(zero.next(), 0.0f);
    EXPECT_EQ(zero.seed(), 0u);
}

}  // namespace
}  // namespace Orv
