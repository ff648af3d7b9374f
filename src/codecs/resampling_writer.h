#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "codecs/stereo_rate_converter.h"
#include "io/sample_writer.h"

namespace Orv {

// Converts the engine's 44 100 Hz frames to another rate on their way to
// the next writer. The output holds exactly `outputFrames` frames (the
// caller's length for it: RenderPlan::fileFrames), aligned
// with the input: the converter's delay is taken off the start, and its
// tail, padded with silence, completes the end. So a file's header can
// declare its length before any sample is made. Allocates nothing after
// construction.
class ResamplingWriter final : public SampleWriter {
public:
    // Throws std::runtime_error when the converter cannot be made.
    ResamplingWriter(SampleWriter& next, uint32_t framesPerSecond, uint64_t outputFrames);

    void write(std::span<const float> samples) override;
    bool finish() override;
    bool failed() const override { return next_.failed(); }
    std::string failure() const override { return next_.failure(); }

private:
    // Passes made frames on: the delay's first, then up to outputFrames.
    void pass(size_t frames);

    static constexpr size_t kStagingFrames = 2048;

    SampleWriter& next_;
    StereoRateConverter converter_;
    uint64_t framesToSkip_;
    uint64_t framesLeft_;
    std::array<float, 2 * kStagingFrames> staging_{};
};

}  // namespace Orv
