#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class Resampler;
class VResampler;

namespace Orv {

// The engine's 44 100 Hz stereo frames at another rate, through
// zita-resampler's polyphase filter of 48 taps a side: the one converter of
// the plugin and of orvaly-render. At a rate whose ratio to 44 100 reduces
// to at most 1000 output phases (every common rate up to 192 000) it runs
// the fixed-ratio Resampler, with exact phases from a precomputed table;
// at any other rate the VResampler, which interpolates between phases.
//
// Measured with a 1 kHz sine at -6 dBFS from 44 100 to 48 000 Hz, run as
// the plugin runs it (rate_converter_test and a comparison of the
// candidates): THD+N -144 dB, flat within 0.1 dB to 19.8 kHz (-0.001 dB at
// 19 kHz), 3 dB down at 20.6 kHz; 1.6 ms of one core per second of stereo
// audio, evenly per block (the work per output frame is fixed: no block
// costs more than its share). At 96 000 Hz -144 dB for 2.5 ms; through the
// VResampler -140 dB.
//
// Aligned: the filter is primed so that an impulse at input frame n peaks
// at output frame n * ratio, to the nearest frame (delayFrames() is 0 at
// every rate measured). Deterministic: the same input gives the same bits,
// whatever the pieces it comes in. Converting allocates, locks and waits
// for nothing.
class StereoRateConverter {
public:
    // Throws std::bad_alloc or std::runtime_error when the converter
    // cannot be made, or the rate is out of range: from 1/16 to 64 times
    // 44 100 Hz.
    explicit StereoRateConverter(double outputFramesPerSecond);
    ~StereoRateConverter();
    StereoRateConverter(const StereoRateConverter&) = delete;
    StereoRateConverter& operator=(const StereoRateConverter&) = delete;

    // Output frames per input frame.
    double ratio() const { return ratio_; }
    // Where an impulse comes out, in output frames after the frame it went
    // in at: the converter's group delay.
    uint32_t delayFrames() const { return delayFrames_; }

    struct Step {
        size_t inputFramesUsed;
        size_t outputFramesMade;
    };
    // Converts interleaved frames from `input` into `output`, which has
    // room for `outputFrames`. Input is taken only as far as the output
    // needs it. At the end of the input, `endOfInput` drains what the
    // converter still holds (call until it makes no more frames).
    Step convert(const float* input, size_t inputFrames, float* output, size_t outputFrames,
                 bool endOfInput = false);

    // Forgets the frames taken: the converter as it was made.
    void reset();

private:
    // One of the two: the fixed-ratio converter, else the variable one.
    std::unique_ptr<Resampler> fixed_;
    std::unique_ptr<VResampler> variable_;
    double ratio_;
    uint32_t delayFrames_ = 0;
    uint32_t drainLeft_ = 0;  // input frames of silence the drain still feeds
};

}  // namespace Orv
