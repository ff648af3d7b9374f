#include "render/song_renderer.h"

#include "engine/render_loop.h"

namespace Orv {

namespace {

// How often the listener hears of progress: about every 0.1 s of audio at
// tempo 170, cheap against the render of the ticks in between.
constexpr uint64_t kTicksPerProgressReport = 32;

// orvaly-render's end of the tick loop: the range's frames go to the writer
// and the meter, and the listener hears how far rendering has got.
class RenderSink final : public BlockSink {
public:
    RenderSink(WavWriter& writer, LevelMeter& meter, RenderProgressListener* listener,
               uint64_t endFrame)
        : writer_(writer), meter_(meter), listener_(listener), endFrame_(endFrame) {}

    void write(std::span<const float> samples) override {
        meter_.measure(samples.data(), samples.size());
        writer_.write(samples);
    }

    void rendered(uint64_t frames) override {
        if (listener_ != nullptr &&
            (ticks_++ % kTicksPerProgressReport == 0 || frames >= endFrame_)) {
            listener_->renderedFrames(frames);
        }
    }

    bool accepting() const override { return !writer_.failed(); }

private:
    WavWriter& writer_;
    LevelMeter& meter_;
    RenderProgressListener* listener_;
    uint64_t endFrame_;
    uint64_t ticks_ = 0;
};

}  // namespace

uint64_t renderPlannedRange(Sequencer& sequencer, const RenderPlan& plan, WavWriter& writer,
                            LevelMeter& meter, RenderProgressListener* listener) {
    RenderSink sink(writer, meter, listener, plan.endFrame);
    return renderSong(sequencer, sink, {plan.firstFrame, plan.endFrame});
}

}  // namespace Orv
