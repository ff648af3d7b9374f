/*
 * Tests Parametrable through Counting, a subclass whose hook counts its calls and records the last
 * parameter's value. An owner keeps its own values, all starting at zero; each setParameter with
 * an index below parameterCount stores the value and then runs onParametersChanged once, while a
 * larger index is ignored with no hook. A clone built with SharedTag reads the owner's values as
 * they change, and setParameter on the clone neither changes them nor runs its hook.
 */
#include "parameters/parametrable.h"

#include <gtest/gtest.h>

namespace Orv {
namespace {

class Counting : public Parametrable {
public:
    explicit Counting(uint32_t count) : Parametrable(count) {}
    Counting(const Counting& owner, SharedTag tag) : Parametrable(owner, tag) {}
    void onParametersChanged() override {
        // Reads the last index, so with four parameters it is values[3]: after setParameter(3,
        // -2.5f) it records -2.5, and the later set of index 1 to 0.5 records -2.5 again.
        ++hookCalls;
        // The hook sees every effective value already recomputed.
        seenLast = values[parameterCount() - 1];
    }
    int hookCalls = 0;
    float seenLast = -1.0f;
};

TEST(Parametrable, OwnerStartsAtZeroAndKeepsEachValue) {
    Counting owner(4);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(owner.values[i], 0.0f);
    }
    owner.setParameter(1, 0.75f);
    owner.setParameter(3, -2.5f);
    owner.setParameter(1, 0.5f);
    EXPECT_EQ(owner.values[0], 0.0f);
    EXPECT_EQ(owner.values[1], 0.5f);
    EXPECT_EQ(owner.values[2], 0.0f);
    EXPECT_EQ(owner.values[3], -2.5f);
    EXPECT_EQ(owner.seenLast, -2.5f);
}

TEST(Parametrable, HookRunsOncePerAcceptedSetIncludingUnchangedValues) {
    Counting owner(2);
    owner.setParameter(0, 1.0f);
    owner.setParameter(0, 1.0f);
    EXPECT_EQ(owner.hookCalls, 2);
    owner.setParameter(2, 9.0f);  // out of range: ignored, no hook
    // The largest uint32_t index is rejected as well, leaving both values and the call count
    // unchanged.
    owner.setParameter(0xFFFFFFFFu, 9.0f);
    EXPECT_EQ(owner.hookCalls, 2);
    EXPECT_EQ(owner.values[0], 1.0f);
    EXPECT_EQ(owner.values[1], 0.0f);
}

TEST(Parametrable, SharingObjectReadsTheOwnersValuesLive) {
    Counting owner(3);
    Counting clone(owner, Parametrable::SharedTag{});
    EXPECT_TRUE(clone.isShared());
    EXPECT_EQ(clone.parameterCount(), 3u);
    owner.setParameter(2, 0.125f);
    EXPECT_EQ(clone.values[2], 0.125f);
    clone.setParameter(2, 7.0f);  // a clone has no values of its own to change
    EXPECT_EQ(owner.values[2], 0.125f);
    EXPECT_EQ(clone.hookCalls, 0);
}

}  // namespace
}  // namespace Orv
