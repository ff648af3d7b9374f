#include "render/song_renderer.h"

#include <algorithm>
#include <cmath>

namespace Orv {

namespace {

// How often the listener hears of progress: about every 0.1 s of audio at
// tempo 170, cheap against the render of the ticks in between.
constexpr uint64_t kTicksPerProgressReport = 32;

}  // namespace

double LevelMeter::peakDbfs() const {
    return 20.0 * std::log10(double(peak));  // log10(0) is minus infinity
}

uint64_t renderPlannedRange(Sequencer& sequencer, const RenderPlan& plan, WavWriter& writer, LevelMeter& meter,
                            RenderProgressListener* listener) {
    uint64_t tickStart = 0;  // frame index of the tick's first frame
    for (uint64_t tick = 0; tickStart < plan.endFrame && !writer.failed(); ++tick) {
        const auto block = sequencer.renderTick();
        const uint64_t tickEnd = tickStart + block.size() / 2;
        const uint64_t from = std::max(tickStart, plan.firstFrame);
        const uint64_t to = std::min(tickEnd, plan.endFrame);
        if (from < to) {
            const float* samples = block.data() + 2 * (from - tickStart);
            const size_t floatCount = 2 * size_t(to - from);
            meter.measure(samples, floatCount);
            writer.write({samples, floatCount});
        }
        tickStart = tickEnd;
        if (listener != nullptr && tick % kTicksPerProgressReport == 0) {
            listener->renderedFrames(std::min(tickStart, plan.endFrame));
        }
    }
    if (listener != nullptr) {
        listener->renderedFrames(std::min(tickStart, plan.endFrame));
    }
    return tickStart;
}

}  // namespace Orv
