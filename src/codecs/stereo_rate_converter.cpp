#include "codecs/stereo_rate_converter.h"

#include <zita-resampler/resampler.h>
#include <zita-resampler/vresampler.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "base/audio_format.h"

namespace Orv {

namespace {

// Taps on each side of the filter's centre. 48 is the least that keeps the
// band flat to 19 kHz (32 is 0.27 dB down there); more costs more and
// gains nothing measurable (-144.8 dB at 64 and 96).
constexpr unsigned kHalfLength = 48;

// Runs either converter: they share the fields that carry a call's frames.
// A null input feeds silence; a null output throws frames away.
template <typename Converter>
StereoRateConverter::Step process(Converter& converter, const float* input, size_t inputFrames,
                                  float* output, size_t outputFrames) {
    converter.inp_count = unsigned(inputFrames);
    converter.inp_data = const_cast<float*>(input);  // only read
    converter.out_count = unsigned(outputFrames);
    converter.out_data = output;
    converter.process();
    return {inputFrames - converter.inp_count, outputFrames - converter.out_count};
}

}  // namespace

StereoRateConverter::StereoRateConverter(double outputFramesPerSecond)
    : ratio_(outputFramesPerSecond / kFramesPerSecond) {
    // The fixed-ratio converter at a whole rate it can reduce; otherwise
    // the variable one, which takes any ratio from 1/16 to 64.
    const double wholeRate = std::round(outputFramesPerSecond);
    if (wholeRate == outputFramesPerSecond && wholeRate >= 1.0 && wholeRate <= 4.0e9) {
        auto fixed = std::make_unique<Resampler>();
        if (fixed->setup(kFramesPerSecond, unsigned(wholeRate), kChannelsPerFrame, kHalfLength) ==
            0) {
            fixed_ = std::move(fixed);
        }
    }
    if (!fixed_) {
        if (!(ratio_ >= 1.0 / 16.0 && ratio_ <= 64.0)) {
            throw std::runtime_error("sample rate converter: the rate is out of range");
        }
        variable_ = std::make_unique<VResampler>();
        if (variable_->setup(ratio_, kChannelsPerFrame, kHalfLength) != 0) {
            throw std::runtime_error("sample rate converter: the converter cannot be made");
        }
    }
    reset();

    // Where an impulse at input frame 2048 peaks, against where its time
    // falls at the output rate; then the converter as new again.
    constexpr size_t kInputFrames = 8192;
    constexpr size_t kImpulseFrame = 2048;
    std::vector<float> input(kChannelsPerFrame * kInputFrames, 0.0f);
    input[kChannelsPerFrame * kImpulseFrame] = 1.0f;
    std::array<float, kChannelsPerFrame * 1024> output{};
    size_t used = 0;
    size_t made = 0;
    size_t peak = 0;
    float peakValue = 0.0f;
    while (true) {
        const Step step = convert(input.data() + kChannelsPerFrame * used, kInputFrames - used,
                                  output.data(), output.size() / kChannelsPerFrame,
                                  used == kInputFrames);
        for (size_t i = 0; i < step.outputFramesMade; ++i) {
            if (std::fabs(output[kChannelsPerFrame * i]) > peakValue) {
                peakValue = std::fabs(output[kChannelsPerFrame * i]);
                peak = made + i;
            }
        }
        used += step.inputFramesUsed;
        made += step.outputFramesMade;
        if (step.outputFramesMade == 0) {
            break;
        }
    }
    const double delay = double(peak) - double(kImpulseFrame) * ratio_;
    delayFrames_ = delay > 0.0 ? uint32_t(std::lround(delay)) : 0;
    reset();
}

StereoRateConverter::~StereoRateConverter() = default;

void StereoRateConverter::reset() {
    // Silence fills the filter's first half, so that the first input frame
    // lies at its centre when the first output frame is made: the output
    // is aligned with the input rather than delayed by half the filter.
    size_t halfFilter = 0;
    if (fixed_) {
        fixed_->reset();
        halfFilter = size_t(fixed_->inpsize()) / 2;
        process(*fixed_, nullptr, halfFilter - 1, nullptr, size_t(1) << 30);
    } else {
        variable_->reset();
        halfFilter = size_t(variable_->inpsize()) / 2;
        process(*variable_, nullptr, halfFilter - 1, nullptr, size_t(1) << 30);
    }
    // The drain: silence for the whole filter, which brings out every
    // output frame that the last input frame reaches.
    drainLeft_ = uint32_t(2 * halfFilter);
}

StereoRateConverter::Step StereoRateConverter::convert(const float* input, size_t inputFrames,
                                                       float* output, size_t outputFrames,
                                                       bool endOfInput) {
    Step step = fixed_ ? process(*fixed_, input, inputFrames, output, outputFrames)
                       : process(*variable_, input, inputFrames, output, outputFrames);
    if (endOfInput && step.inputFramesUsed == inputFrames && step.outputFramesMade < outputFrames &&
        drainLeft_ > 0) {
        float* rest = output + kChannelsPerFrame * step.outputFramesMade;
        const size_t room = outputFrames - step.outputFramesMade;
        const Step tail = fixed_ ? process(*fixed_, nullptr, drainLeft_, rest, room)
                                 : process(*variable_, nullptr, drainLeft_, rest, room);
        drainLeft_ -= uint32_t(tail.inputFramesUsed);
        step.outputFramesMade += tail.outputFramesMade;
    }
    return step;
}

}  // namespace Orv
