#include "io/platform_clock.h"

#include <gtest/gtest.h>

namespace Orv {
namespace {

TEST(PlatformClock, WaitCoversTheWindowAcrossACounterWrap) {
    struct Case {
        uint32_t startMs;
        uint32_t nowMs;
        uint32_t waitMs;
    };
    const Case cases[] = {
        {1000, 1000, 165000},
        {1000, 41000, 125000},
        {0xFFFFFF00u, 0x100u, 165000 - 512},  // the counter wrapped in between
        {0xFFFFFF00u, 165000 - 0x100, 0},
        {5, 5 + 165000, 0},
        {5, 5 + 400000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remainingWaitMs(c.startMs, c.nowMs, 165000), c.waitMs)
            << c.startMs << " " << c.nowMs;
    }
}

TEST(PlatformClock, SleepAdvancesTheCounter) {
    // Windows' tick counter moves in steps of the system timer, up to about
    // 16 ms, so it may show up to one step less than was slept. The upper
    // bound only catches a counter in the wrong unit; it leaves room for a
    // loaded machine.
    constexpr uint32_t kSleptMs = 50;
    constexpr uint32_t kCounterStepMs = 16;
    const uint32_t start = tickCountMs();
    sleepMs(kSleptMs);
    const uint32_t elapsed = tickCountMs() - start;
    EXPECT_GE(elapsed, kSleptMs - kCounterStepMs);
    EXPECT_LT(elapsed, 100 * kSleptMs);
}

}  // namespace
}  // namespace Orv
