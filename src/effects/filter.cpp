#include "effects/filter.h"

#include <cmath>

#include "base/audio_format.h"

namespace Orv::Effects {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDriveScale = 0.1f;
constexpr double kOutputRateHz = double(kFramesPerSecond);
constexpr double kNyquistHz = kOutputRateHz / 2.0;  // 22 050, exact
// The step runs twice per sample, so a ratio of a quarter of the output rate
// is the highest at which it stays stable.
constexpr double kMaxCutoffRatio = 0.25;
constexpr double kMaxDamping = 2.0;

}  // namespace

Filter::Filter() : Effect(kParameterCount) {
    setParameter(kLowWeight, 1.0f);
    setParameter(kHighWeight, 0.0f);
    setParameter(kBandWeight, 0.0f);
    setParameter(kNotchWeight, 0.0f);
    setParameter(kPeakWeight, 0.0f);
    setParameter(kCutoffFraction, 0.05f);
    setParameter(kResonance, 0.3f);
    setParameter(kDrive, 0.1f);
}

void Filter::onParametersChanged() {
    drive_ = static_cast<float>(double(values[kDrive]) * double(kDriveScale));

    const float cutoffHz = static_cast<float>(double(values[kCutoffFraction]) * kNyquistHz);
    double ratio = double(cutoffHz) / kOutputRateHz;
    if (ratio > kMaxCutoffRatio) {
        ratio = kMaxCutoffRatio;
    }
    const float angle = static_cast<float>(ratio * double(kPi));
    const float sine = static_cast<float>(std::sin(double(angle)));
    frequencyCoefficient_ = static_cast<float>(2.0 * double(sine));

    // Highest damping at which the step stays stable for this coefficient.
    // A coefficient of 0 divides to +infinity, which the bound of 2 catches.
    const double f = frequencyCoefficient_;
    double limit = 2.0 / f - f * 0.5;
    if (limit > kMaxDamping) {
        limit = kMaxDamping;
    }
    // A negative resonance has no real fourth root: the NaN candidate loses
    // the comparison and the limit is taken.
    const float root = static_cast<float>(std::pow(double(values[kResonance]), 0.25));
    const double candidate = (1.0 - double(root)) * 2.0;
    damping_ = static_cast<float>(limit > candidate ? candidate : limit);
}

double Filter::step(float input) {
    const double f = frequencyCoefficient_;
    notch_ = static_cast<float>(double(input) - double(damping_) * double(band_));
    low_ = static_cast<float>(double(low_) + f * double(band_));
    high_ = static_cast<float>(double(notch_) - double(low_));
    const double band = band_;
    band_ = static_cast<float>((band + f * double(high_)) - double(drive_) * band * band * band);
    peak_ = static_cast<float>(double(low_) - double(high_));
    return double(low_) * double(values[kLowWeight]) + double(values[kHighWeight]) * double(high_) +
           double(band_) * double(values[kBandWeight]) +
           double(values[kNotchWeight]) * double(notch_) + double(peak_) * double(values[kPeakWeight]);
}

float Filter::process(float input) {
    const float firstHalf = static_cast<float>(0.5 * step(input));
    const float output = static_cast<float>(double(firstHalf) + 0.5 * step(input));

    // Only the carried state is flushed; the output above keeps its value.
    notch_ = flushTiny(notch_);
    low_ = flushTiny(low_);
    high_ = flushTiny(high_);
    band_ = flushTiny(band_);
    peak_ = flushTiny(peak_);
    return output;
}

}  // namespace Orv::Effects
