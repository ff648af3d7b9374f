#include "samples/random.h"

namespace Orv {

uint32_t randomSeed = 2;

float nextRandom() {
    randomSeed *= 16807u;  // unsigned, so the product wraps at 2^32
    const auto signedSeed = static_cast<int32_t>(randomSeed);
    return static_cast<float>(double(signedSeed) * 0x1p-31);
}

}  // namespace Orv
