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

Filter::Filter() : Effect(kParameterCount, Kind::kFilter) {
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
           double(values[kNotchWeight]) * double(notch_) +
           double(peak_) * double(values[kPeakWeight]);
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

void Filter::processBlock(float* samples, uint32_t frames) {
    // The same steps as process, with the state and the weights in locals.
    // The difference of two floats rounded from double is the float
    // difference (double has more than twice float's precision), which
    // spares two conversions on the chain from one step to the next.
    const double f = frequencyCoefficient_;
    const double damping = damping_;
    const double drive = drive_;
    const double lowWeight = values[kLowWeight];
    const double bandWeight = values[kBandWeight];
    const double highWeight = values[kHighWeight];
    const double notchWeight = values[kNotchWeight];
    const double peakWeight = values[kPeakWeight];
    float low = low_;
    float band = band_;
    float high = high_;
    float notch = notch_;
    float peak = peak_;
    for (uint32_t n = 0; n < frames; ++n) {
        const double input = samples[n];
        double mix[2];
        for (double& passMix : mix) {
            notch = static_cast<float>(input - damping * double(band));
            low = static_cast<float>(double(low) + f * double(band));
            high = notch - low;
            const double oldBand = band;
            band = static_cast<float>((oldBand + f * double(high)) -
                                      drive * oldBand * oldBand * oldBand);
            peak = low - high;
            passMix = double(low) * lowWeight + highWeight * double(high) +
                      double(band) * bandWeight + notchWeight * double(notch) +
                      double(peak) * peakWeight;
        }
        const float firstHalf = static_cast<float>(0.5 * mix[0]);
        samples[n] = static_cast<float>(double(firstHalf) + 0.5 * mix[1]);
        notch = flushTiny(notch);
        low = flushTiny(low);
        high = flushTiny(high);
        band = flushTiny(band);
        peak = flushTiny(peak);
    }
    low_ = low;
    band_ = band;
    high_ = high;
    notch_ = notch;
    peak_ = peak;
}

bool Filter::isQuiet() const {
    const bool stateZero =
        low_ == 0.0f && band_ == 0.0f && high_ == 0.0f && notch_ == 0.0f && peak_ == 0.0f;
    bool finite =
        std::isfinite(frequencyCoefficient_) && std::isfinite(damping_) && std::isfinite(drive_);
    for (uint32_t i = kLowWeight; i <= kPeakWeight; ++i) {
        finite = finite && std::isfinite(values[i]);
    }
    return stateZero && finite;
}

std::optional<float> Filter::quietOutput(float zero) {
    if (!isQuiet()) {
        return std::nullopt;
    }
    // The sign of the zero follows from the signs of the weights, the
    // damping and the input: the step itself works it out, on the state
    // restored afterwards.
    const float low = low_;
    const float band = band_;
    const float high = high_;
    const float notch = notch_;
    const float peak = peak_;
    const float output = Filter::process(zero);
    low_ = low;
    band_ = band;
    high_ = high;
    notch_ = notch;
    peak_ = peak;
    return output;
}

void Filter::skipQuiet(uint32_t frames) {
    if (frames > 0) {
        low_ = band_ = high_ = notch_ = peak_ = 0.0f;
    }
}

}  // namespace Orv::Effects
