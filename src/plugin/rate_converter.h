#pragma once

#include <cstdint>
#include <memory>

#include "codecs/stereo_rate_converter.h"

namespace Orv::Live {

// Where the converter takes its 44 100 Hz frames from: the player.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The next `frames` frames, the left and right channels apart.
    virtual void render(float* left, float* right, uint32_t frames) = 0;
};

// The player's 44 100 Hz frames converted to a host's rate, pulled a block
// at a time, through StereoRateConverter (zita-resampler; see there for its
// measured quality and cost, and docs/plugin.md for the candidates).
//
// Each block renders about the player frames its own host frames need, so
// that the tick loop's work is spread evenly over the blocks: a pull in
// whole chunks would have some blocks render two chunks and others none.
class RateConverter {
public:
    // Throws std::bad_alloc or std::runtime_error when the converter
    // cannot be made.
    explicit RateConverter(double hostFramesPerSecond);
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // The converter's delay in host frames: where an impulse comes out.
    uint32_t delayFrames() const { return converter_.delayFrames(); }
    // Host frames per player frame.
    double ratio() const { return converter_.ratio(); }

    // The next `frames` host frames, rendering the source's frames as the
    // converter takes them. Allocates nothing.
    void render(FrameSource& source, float* left, float* right, uint32_t frames);

    // Forgets the frames taken and the converter's state: for activate.
    void reset();

private:
    // Player frames rendered at most at a time, and host frames converted
    // at most at a time.
    static constexpr uint32_t kInputFrames = 1024;
    static constexpr uint32_t kOutputFrames = 1024;

    StereoRateConverter converter_;
    std::unique_ptr<float[]> input_;  // interleaved player frames not yet taken
    uint32_t inputStart_ = 0;
    uint32_t inputCount_ = 0;
    std::unique_ptr<float[]> output_;  // interleaved host frames
    std::unique_ptr<float[]> left_;
    std::unique_ptr<float[]> right_;
};

}  // namespace Orv::Live
