#include "codecs/resampling_writer.h"

#include <algorithm>

#include "base/audio_format.h"

namespace Orv {

namespace {

// The input of the converter's drain: none, at an address of its own.
constexpr float kNoInput[kChannelsPerFrame] = {};

}  // namespace

ResamplingWriter::ResamplingWriter(SampleWriter& next, uint32_t framesPerSecond,
                                   uint64_t outputFrames)
    : next_(next),
      converter_(double(framesPerSecond)),
      framesToSkip_(converter_.delayFrames()),
      framesLeft_(outputFrames) {}

void ResamplingWriter::pass(size_t frames) {
    size_t start = 0;
    if (framesToSkip_ > 0) {
        start = size_t(std::min<uint64_t>(framesToSkip_, frames));
        framesToSkip_ -= start;
    }
    const size_t count = size_t(std::min<uint64_t>(frames - start, framesLeft_));
    if (count > 0) {
        next_.write(std::span<const float>(staging_.data() + kChannelsPerFrame * start,
                                           kChannelsPerFrame * count));
        framesLeft_ -= count;
    }
}

void ResamplingWriter::write(std::span<const float> samples) {
    const float* input = samples.data();
    size_t inputFrames = samples.size() / kChannelsPerFrame;
    while (inputFrames > 0 && !failed()) {
        const StereoRateConverter::Step step =
            converter_.convert(input, inputFrames, staging_.data(), kStagingFrames);
        if (step.inputFramesUsed == 0 && step.outputFramesMade == 0) {
            break;  // the converter refused its input; nothing would ever change
        }
        input += kChannelsPerFrame * step.inputFramesUsed;
        inputFrames -= step.inputFramesUsed;
        pass(step.outputFramesMade);
    }
}

bool ResamplingWriter::finish() {
    // The converter's tail: what it still holds, the input ended.
    while (framesLeft_ > 0 && !failed()) {
        const StereoRateConverter::Step step =
            converter_.convert(kNoInput, 0, staging_.data(), kStagingFrames, true);
        if (step.outputFramesMade == 0) {
            break;
        }
        pass(step.outputFramesMade);
    }
    // Silence for any frames short of the length (a rounding, a range
    // shorter than the delay).
    staging_.fill(0.0f);
    while (framesLeft_ > 0 && !failed()) {
        pass(size_t(std::min<uint64_t>(framesLeft_, kStagingFrames)));
    }
    return next_.finish();
}

}  // namespace Orv
