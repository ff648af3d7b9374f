/*
 * Pulls the player's frames into an interleaved staging buffer only as the converter needs them,
 * and hands the converter's output back as separate left and right channels. The constructor sizes
 * every buffer once, so render never allocates. render keeps inputStart_ and inputCount_ as a
 * window into input_ that lasts from one call to the next. reset empties that window along with
 * the converter's own state.
 */
#include "plugin/rate_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
        const uint32_t wanted = std::min(frames - done, kOutputFrames);
        // The player frames that many host frames take, and one more for
        // the converter's phase; a frame or two left over waits for the
        // next block.
        const auto needed = uint32_t(std::ceil(double(wanted) / ratio())) + 1;
        // Refills only when the window is short of what this pass needs and input_ still has room.
        // The frames not yet taken are first moved to the front, so the new ones land right after
        // them.
        if (inputCount_ < needed && inputCount_ < kInputFrames) {
            std::memmove(input_.get(), input_.get() + std::size_t(inputStart_) * kChannelsPerFrame,
                         std::size_t(inputCount_) * kChannelsPerFrame * sizeof(float));
            inputStart_ = 0;
            // Example: with 100 frames held and 300 needed, 200 more are rendered. A need above
            // 1024 is capped, so the converter gets what fits and the outer loop goes round again.
            const uint32_t count = std::min(needed, kInputFrames) - inputCount_;
            source.render(left_.get(), right_.get(), count);
            float* to = input_.get() + std::size_t(inputCount_) * kChannelsPerFrame;
            for (uint32_t i = 0; i < count; ++i) {
                to[kChannelsPerFrame * i] = left_[i];
                to[kChannelsPerFrame * i + 1] = right_[i];
            }
            inputCount_ += count;
        }
        const StereoRateConverter::Step step =
            converter_.convert(input_.get() + std::size_t(inputStart_) * kChannelsPerFrame,
                               inputCount_, output_.get(), wanted);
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
