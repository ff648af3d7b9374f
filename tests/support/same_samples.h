#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace Orv::Testing {

// Whether two rendered samples are the same: the same bits, so that +0 and
// -0 differ (added to a mixed frame of -0, a +0 turns it into +0, and a
// float WAV file keeps the sign), but any two NaNs count as one (no rule
// here fixes a NaN's payload).
inline bool sameSample(float a, float b) {
    uint32_t aBits;
    uint32_t bBits;
    std::memcpy(&aBits, &a, 4);
    std::memcpy(&bBits, &b, 4);
    return aBits == bBits || (std::isnan(a) && std::isnan(b));
}

// The index of the first sample where the two runs differ, or -1.
inline long firstDifference(const float* a, const float* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!sameSample(a[i], b[i])) {
            return long(i);
        }
    }
    return -1;
}

}  // namespace Orv::Testing
