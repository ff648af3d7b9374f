#include "plugin/rate_converter.h"

#include <samplerate.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/audio_format.h"

namespace Orv::Live {

namespace {

constexpr int kConverterType = SRC_SINC_MEDIUM_QUALITY;

// Where an impulse comes out of a fresh converter, in host frames after
// the frame it goes in at: the converter's group delay.
uint32_t measureDelay(double ratio) {
    constexpr long kInputFrames = 8192;
    constexpr long kImpulseFrame = 2048;
    std::vector<float> input(kInputFrames, 0.0f);
    input[kImpulseFrame] = 1.0f;
    std::vector<float> output(std::size_t(double(kInputFrames) * ratio) + 64, 0.0f);
    SRC_DATA data{};
    data.data_in = input.data();
    data.input_frames = kInputFrames;
    data.data_out = output.data();
    data.output_frames = long(output.size());
    data.src_ratio = ratio;
    data.end_of_input = 1;
    if (const int error = src_simple(&data, kConverterType, 1); error != 0) {
        throw std::runtime_error(std::string("sample rate converter: ") + src_strerror(error));
    }
    long peak = 0;
    for (long i = 1; i < data.output_frames_gen; ++i) {
        if (std::fabs(output[std::size_t(i)]) > std::fabs(output[std::size_t(peak)])) {
            peak = i;
        }
    }
    const double delay = double(peak) - double(kImpulseFrame) * ratio;
    return delay > 0.0 ? uint32_t(std::lround(delay)) : 0;
}

}  // namespace

RateConverter::RateConverter(double hostFramesPerSecond)
    : ratio_(hostFramesPerSecond / kFramesPerSecond),
      input_(std::make_unique<float[]>(kChannelsPerFrame * kInputFrames)),
      output_(std::make_unique<float[]>(kChannelsPerFrame * kOutputFrames)),
      left_(std::make_unique<float[]>(kInputFrames)),
      right_(std::make_unique<float[]>(kInputFrames)) {
    if (!(ratio_ >= 1.0 / 256.0 && ratio_ <= 256.0)) {
        throw std::runtime_error("sample rate converter: the rate is out of range");
    }
    delayFrames_ = measureDelay(ratio_);
    int error = 0;
    state_ = src_new(kConverterType, int(kChannelsPerFrame), &error);
    if (state_ == nullptr) {
        throw std::runtime_error(std::string("sample rate converter: ") + src_strerror(error));
    }
}

RateConverter::~RateConverter() {
    src_delete(state_);
}

void RateConverter::reset() {
    src_reset(state_);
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
        SRC_DATA data{};
        data.data_in = input_.get() + std::size_t(inputStart_) * kChannelsPerFrame;
        data.input_frames = long(inputCount_);
        data.data_out = output_.get();
        data.output_frames = long(std::min(frames - done, kOutputFrames));
        data.src_ratio = ratio_;
        src_process(state_, &data);
        inputStart_ += uint32_t(data.input_frames_used);
        inputCount_ -= uint32_t(data.input_frames_used);
        for (long i = 0; i < data.output_frames_gen; ++i) {
            left[done] = output_[kChannelsPerFrame * std::size_t(i)];
            right[done] = output_[kChannelsPerFrame * std::size_t(i) + 1];
            ++done;
        }
    }
}

}  // namespace Orv::Live
