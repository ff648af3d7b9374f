#include "effects/reverb.h"

namespace Orv::Effects {

namespace {

constexpr float kAllpassCoefficient = 0.5f;
// The eight comb outputs are averaged.
constexpr double kCombScale = 0.125;

}  // namespace

Reverb::Comb::Comb(int32_t lengthSamples)
    : lineLength_(lengthSamples), line_(new float[lengthSamples]()) {}

float Reverb::Comb::process(float input) {
    const float delayed = line_[lineIndex_];
    // The delayed sample's weight is feedback - damping (not 1 - damping),
    // taken exactly in double.
    const float filtered = static_cast<float>((double(feedback) - double(damping)) * double(delayed) +
                                              double(store_) * double(damping));
    const float output = static_cast<float>(double(input) + double(filtered) * double(feedback));
    store_ = filtered;
    line_[lineIndex_] = output;
    if (++lineIndex_ == lineLength_) {
        lineIndex_ = 0;
    }
    // Flushing the slot the next call reads keeps tiny values from ever
    // being read back.
    line_[lineIndex_] = flushTiny(line_[lineIndex_]);
    return output;
}

Reverb::Allpass::Allpass(int32_t lengthSamples, float coefficient)
    : lineLength_(lengthSamples), coefficient_(coefficient), line_(new float[lengthSamples]()) {}

float Reverb::Allpass::process(float input) {
    const float delayed = line_[lineIndex_];
    const float stored = static_cast<float>(double(input) + double(delayed) * double(coefficient_));
    const float output = static_cast<float>(double(delayed) - double(coefficient_) * double(stored));
    line_[lineIndex_] = stored;
    if (++lineIndex_ == lineLength_) {
        lineIndex_ = 0;
    }
    line_[lineIndex_] = flushTiny(line_[lineIndex_]);
    return output;
}

// Line lengths in samples.
Reverb::Reverb()
    : Effect(kParameterCount),
      allpasses_{Allpass(225, kAllpassCoefficient), Allpass(556, kAllpassCoefficient),
                 Allpass(441, kAllpassCoefficient), Allpass(341, kAllpassCoefficient)},
      combs_{Comb(1557), Comb(1617), Comb(1491), Comb(1422),
             Comb(1277), Comb(1356), Comb(1188), Comb(1116)} {
    setParameter(kDryLevel, 1.0f);
    setParameter(kWetLevel, 0.1f);
    setParameter(kDamping, 0.2f);
    setParameter(kFeedback, 0.84f);
}

void Reverb::onParametersChanged() {
    for (Comb& comb : combs_) {
        comb.feedback = values[kFeedback];
    }
    for (Comb& comb : combs_) {
        comb.damping = values[kDamping];
    }
}

float Reverb::process(float input) {
    float sum = 0.0f;
    for (Comb& comb : combs_) {
        sum = static_cast<float>(double(sum) + double(comb.process(input)));
    }
    float diffused = static_cast<float>(double(sum) * kCombScale);
    for (Allpass& allpass : allpasses_) {
        diffused = allpass.process(diffused);
    }
    const float mixed = static_cast<float>(double(diffused) * double(values[kWetLevel]) +
                                           double(values[kDryLevel]) * double(input));
    // Only the output is clipped, never the lines; a NaN passes.
    if (mixed < -1.0f) {
        return -1.0f;
    }
    if (mixed > 1.0f) {
        return 1.0f;
    }
    return mixed;
}

}  // namespace Orv::Effects
