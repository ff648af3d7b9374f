#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/track.h"
#include "engine/song_stream.h"
#include "engine/track_pool.h"

namespace Orv {

// Renders a run of ticks of every track on a pool of threads, each track on
// one thread, into a buffer of its own, and then mixes the run's frames,
// split by frame range over the threads: each frame from +0, with the
// tracks added in table order. Tracks are independent until the mix: each
// job dispatches its own tracks' events at the start of each tick and
// renders their blocks tick by tick, so the bits do not depend on the number
// of threads. A render job holds one track, or several whose chains start
// with a filter (run side by side).
//
// All memory is taken at construction; render allocates nothing.
class TrackChunks : private PoolWork {
public:
    // cursors: the next undispatched event of each song track, advanced
    // here for the table's tracks (each by its own job). capacityTicks: the
    // longest run, at least one tick.
    TrackChunks(TrackTable& tracks, const Song& song, std::vector<uint32_t>& cursors,
                uint32_t samplesPerTick, uint32_t capacityTicks, TrackPool& pool);

    // Ticks one render covers at most.
    uint32_t capacityTicks() const { return capacityTicks_; }

    // Dispatches, renders and mixes ticks firstTick .. firstTick +
    // tickCount - 1 (tickCount at most capacityTicks) of every track.
    void render(uint32_t firstTick, uint32_t tickCount);
    // The mixed frames of tick firstTick + index of the last render,
    // interleaved left, right; valid until the next render.
    std::span<const float> tickFrames(uint32_t index) const;

private:
    static constexpr uint32_t kTrackCount = std::tuple_size_v<TrackTable>;

    // Tracks whose chains start with a filter share jobs, so that the filters
    // of those that sound run side by side (renderTrackBlocks packs them into
    // the filter's lanes): as few jobs as spread them over the threads.
    struct Job {
        std::array<uint32_t, kTrackCount> tracks;
        uint32_t trackCount;
    };

    // Render jobs are numbered from 0, mix jobs from kMixJobs.
    static constexpr uint32_t kMixJobs = kTrackCount;

    void runJob(uint32_t job) override;
    void renderJob(const Job& job);
    // Mixes frames [firstFrame, endFrame) of the run into stereo_.
    void mixFrames(uint32_t firstFrame, uint32_t endFrame);
    void groupJobs();
    // A rough relative cost of rendering one tick of a track, to hand the
    // longest jobs out first.
    uint32_t tickCost(uint32_t track) const;

    TrackTable& tracks_;
    const Song& song_;
    std::vector<uint32_t>& cursors_;
    TrackPool& pool_;
    uint32_t samplesPerTick_;
    uint32_t capacityTicks_;
    size_t trackStride_;  // floats from one track's buffer to the next
    std::unique_ptr<float[]> buffers_;
    // results_[tick][track]: what the track adds to that tick.
    std::unique_ptr<BlockResult[]> results_;
    std::array<uint32_t, kTrackCount> renderedTicks_{};  // per track, in the last render
    std::array<Job, kTrackCount> jobs_{};
    uint32_t jobCount_ = 0;
    std::array<uint32_t, kTrackCount> order_{};  // jobs, longest first
    std::unique_ptr<float[]> stereo_;            // the run's mixed frames
    std::vector<uint32_t> mixOrder_;             // the mix jobs, a few per thread
    uint32_t firstTick_ = 0;
    uint32_t tickCount_ = 0;
};

}  // namespace Orv
