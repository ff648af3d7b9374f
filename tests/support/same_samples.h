#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace Orv::Testing {

// Whether two rendered samples are the same value: the same bits, where two
// zeros of either sign count as one value (added to a mixed frame they leave
// it unchanged) and so do two NaNs (whose payload no rule here fixes).
inline bool sameSample(float a, float b) {
    uint32_t aBits;
    uint32_t bBits;
    std::memcpy(&aBits, &a, 4);
    std::memcpy(&bBits, &b, 4);
    return aBits == bBits || (a == 0.0f && b == 0.0f) || (std::isnan(a) && std::isnan(b));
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
