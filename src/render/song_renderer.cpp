#include "render/song_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/render_loop.h"

namespace Orv {

namespace {

// How often the listener hears of progress: about every 0.1 s of audio at
// tempo 170, cheap against the render of the ticks in between.
constexpr uint64_t kTicksPerProgressReport = 32;

// A sink whose listener hears how far rendering has got.
class ReportingSink : public BlockSink {
public:
    ReportingSink(RenderProgressListener* listener, uint64_t endFrame)
        : listener_(listener), endFrame_(endFrame) {}

    void rendered(uint64_t frames) override {
        if (listener_ != nullptr &&
            (ticks_++ % kTicksPerProgressReport == 0 || frames >= endFrame_)) {
            listener_->renderedFrames(frames);
        }
    }

private:
    RenderProgressListener* listener_;
    uint64_t endFrame_;
    uint64_t ticks_ = 0;
};

// orvaly-render's end of the tick loop: the range's frames go to the writer
// and the meter.
class RenderSink final : public ReportingSink {
public:
    RenderSink(SampleWriter& writer, LevelMeter& meter, RenderProgressListener* listener,
               uint64_t endFrame, float gain)
        : ReportingSink(listener, endFrame), writer_(writer), meter_(meter), gain_(gain) {}

    void write(std::span<const float> samples) override {
        if (gain_ == 1.0f) {
            meter_.measure(samples.data(), samples.size());
            writer_.write(samples);
            return;
        }
        // Scaled a piece at a time through a buffer of fixed size.
        for (size_t start = 0; start < samples.size(); start += scaled_.size()) {
            const size_t count = std::min(scaled_.size(), samples.size() - start);
            for (size_t i = 0; i < count; ++i) {
                scaled_[i] = samples[start + i] * gain_;
            }
            meter_.measure(scaled_.data(), count);
            writer_.write(std::span<const float>(scaled_.data(), count));
        }
    }

    bool accepting() const override { return !writer_.failed(); }

private:
    SampleWriter& writer_;
    LevelMeter& meter_;
    float gain_;
    std::array<float, 4096> scaled_{};
};

// The first pass of a normalisation: the meter hears every sample.
class MeterSink final : public ReportingSink {
public:
    MeterSink(LevelMeter& meter, RenderProgressListener* listener, uint64_t endFrame)
        : ReportingSink(listener, endFrame), meter_(meter) {}
    void write(std::span<const float> samples) override {
        meter_.measure(samples.data(), samples.size());
    }

private:
    LevelMeter& meter_;
};

}  // namespace

uint64_t renderPlannedRange(Sequencer& sequencer, const RenderPlan& plan, SampleWriter& writer,
                            LevelMeter& meter, RenderProgressListener* listener, float gain) {
    RenderSink sink(writer, meter, listener, plan.endFrame, gain);
    return renderSong(sequencer, sink, {plan.firstFrame, plan.endFrame});
}

void measurePlannedRange(Sequencer& sequencer, const RenderPlan& plan, LevelMeter& meter,
                         RenderProgressListener* listener) {
    MeterSink sink(meter, listener, plan.endFrame);
    renderSong(sequencer, sink, {plan.firstFrame, plan.endFrame});
}

float normalisingGain(float peak, double targetDbfs) {
    if (!(peak > 0.0f)) {
        return 1.0f;
    }
    const double target = std::pow(10.0, targetDbfs / 20.0);
    const float highest = gainFactor(kMaxGainDb);
    if (double(peak) * double(highest) < target) {
        return highest;
    }
    float gain = static_cast<float>(target / double(peak));
    // The product is rounded to float: never past the target (0 dBFS would clip).
    while (double(peak * gain) > target) {
        gain = std::nextafter(gain, 0.0f);
    }
    return gain;
}

float gainFactor(double gainDb) {
    return static_cast<float>(std::pow(10.0, gainDb / 20.0));
}

}  // namespace Orv
