#include "codecs/stereo_rate_converter.h"

#include <samplerate.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/audio_format.h"

namespace Orv {

namespace {

constexpr int kConverterType = SRC_SINC_MEDIUM_QUALITY;

std::runtime_error converterError(int error) {
    return std::runtime_error(std::string("sample rate converter: ") + src_strerror(error));
}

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
        throw converterError(error);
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

StereoRateConverter::StereoRateConverter(double outputFramesPerSecond)
    : ratio_(outputFramesPerSecond / kFramesPerSecond) {
    if (!(ratio_ >= 1.0 / 256.0 && ratio_ <= 256.0)) {
        throw std::runtime_error("sample rate converter: the rate is out of range");
    }
    delayFrames_ = measureDelay(ratio_);
    int error = 0;
    state_ = src_new(kConverterType, int(kChannelsPerFrame), &error);
    if (state_ == nullptr) {
        throw converterError(error);
    }
}

StereoRateConverter::~StereoRateConverter() {
    src_delete(state_);
}

void StereoRateConverter::reset() {
    src_reset(state_);
}

StereoRateConverter::Step StereoRateConverter::convert(const float* input, size_t inputFrames,
                                                       float* output, size_t outputFrames,
                                                       bool endOfInput) {
    SRC_DATA data{};
    data.data_in = input;
    data.input_frames = long(inputFrames);
    data.data_out = output;
    data.output_frames = long(outputFrames);
    data.src_ratio = ratio_;
    data.end_of_input = endOfInput ? 1 : 0;
    src_process(state_, &data);
    return {size_t(data.input_frames_used), size_t(data.output_frames_gen)};
}

}  // namespace Orv
