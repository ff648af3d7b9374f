#include "plugin/rate_converter.h"

#include <algorithm>

#include "base/audio_format.h"

namespace Orv::Live {

RateConverter::RateConverter(double hostFramesPerSecond)
    : converter_(hostFramesPerSecond),
      input_(std::make_unique<float[]>(kChannelsPerFrame * kInputFrames)),
      output_(std::make_unique<float[]>(kChannelsPerFrame * kOutputFrames)),
      left_(std::make_unique<float[]>(kInputFrames)),
      right_(std::make_unique<float[]>(kInputFrames)) {}

void RateConverter::reset() {
    converter_.reset();
    inputStart_ = 0;
    inputCount_ = 0;
}

void RateConverter::render(FrameSource& source, float* left, float* right, uint32_t frames) {
    uint32_t done = 0;
    while (done < frames) {
        if (inputCount_ == 0) {
            source.render(left_.get(), right_.get(), kInputFrames);
            for (uint32_t i = 0; i < kInputFrames; ++i) {
                input_[kChannelsPerFrame * i] = left_[i];
                input_[kChannelsPerFrame * i + 1] = right_[i];
            }
            inputStart_ = 0;
            inputCount_ = kInputFrames;
        }
        const StereoRateConverter::Step step = converter_.convert(
            input_.get() + std::size_t(inputStart_) * kChannelsPerFrame, inputCount_,
            output_.get(), std::min(frames - done, kOutputFrames));
        inputStart_ += uint32_t(step.inputFramesUsed);
        inputCount_ -= uint32_t(step.inputFramesUsed);
        for (size_t i = 0; i < step.outputFramesMade; ++i) {
            left[done] = output_[kChannelsPerFrame * i];
            right[done] = output_[kChannelsPerFrame * i + 1];
            ++done;
        }
    }
}

}  // namespace Orv::Live
