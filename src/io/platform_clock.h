#pragma once

#include <cstdint>

namespace Orv {

// Milliseconds from an arbitrary start, as an unsigned 32-bit counter that
// wraps about every 49.7 days; only differences are meaningful.
uint32_t tickCountMs();
void sleepMs(uint32_t milliseconds);

// How long to wait at `nowMs` so that `windowMs` have passed since
// `startMs`; 0 when they already have. The unsigned difference keeps this
// right across a wrap of the counter.
constexpr uint32_t remainingWaitMs(uint32_t startMs, uint32_t nowMs, uint32_t windowMs) {
    const uint32_t elapsedMs = nowMs - startMs;
    return elapsedMs >= windowMs ? 0 : windowMs - elapsedMs;
}

}  // namespace Orv
