/*
 * Default behaviours for Effect: a block runs process sample by sample, silence is never skipped,
 * and side-by-side work runs each effect's own block in turn.
 */
#include "effects/effect.h"

namespace Orv {

void Effect::processBlock(float* samples, uint32_t frames) {
    for (uint32_t n = 0; n < frames; ++n) {
        samples[n] = process(samples[n]);
    }
}

std::optional<float> Effect::quietOutput(float) {
    return std::nullopt;
}

void Effect::skipQuiet(uint32_t) {}

void Effect::processSideBySide(Effect* const* effects, float* const* samples, int count,
                               uint32_t frames) {
    for (int i = 0; i < count; ++i) {
        effects[i]->processBlock(samples[i], frames);
    }
}

}  // namespace Orv
