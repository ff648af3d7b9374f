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
// one thread, into a buffer of its own, while the run rendered before is
// mixed in the same round, split by frame range over the threads: each
// frame from +0, with the tracks added in table order. Two sets of buffers
// take turns, so that a run costs one round of the pool. Tracks are
// independent until the mix: each job dispatches its own tracks' events at
// the start of each tick and renders their blocks tick by tick, so the bits
// do not depend on the number of threads. A render job holds one track, or
// several whose chains start with an effect that runs side by side.
//
// All memory is taken at construction; advance allocates nothing.
class TrackChunks : private PoolWork {
public:
    // cursors: the next undispatched event of each song track, advanced
    // here for the table's tracks (each by its own job). capacityTicks: the
    // longest run, at least one tick.
    TrackChunks(TrackTable& tracks, const Song& song, std::vector<uint32_t>& cursors,
                uint32_t samplesPerTick, uint32_t capacityTicks, TrackPool& pool);

    // Ticks one run covers at most.
    uint32_t capacityTicks() const { return capacityTicks_; }

    // Dispatches and renders ticks firstTick .. firstTick + tickCount - 1
    // (tickCount at most capacityTicks, 0 for none) of every track, and
    // mixes the run the previous call rendered.
    void advance(uint32_t firstTick, uint32_t tickCount);
    // Ticks of the run the last advance mixed.
    uint32_t mixedTicks() const { return mixTickCount_; }
    // The frames of tick index of that run, interleaved left, right; valid
    // until the next advance.
    std::span<const float> tickFrames(uint32_t index) const;

private:
    static constexpr uint32_t kTrackCount = std::tuple_size_v<TrackTable>;

    // Tracks whose chains start with an effect that runs side by side
    // (Track::leadingSideBySide) share jobs, so that those effects of the
    // tracks that sound run together (renderTrackBlocks packs them into
    // lanes): as few jobs as spread them over the threads.
    struct Job {
        std::array<uint32_t, kTrackCount> tracks;
        uint32_t trackCount;
    };

    // Render jobs are numbered from 0, mix jobs from kMixJobs.
    static constexpr uint32_t kMixJobs = kTrackCount;

    void runJob(uint32_t job) override;
    void renderJob(const Job& job);
    // Mixes frames [firstFrame, endFrame) of the run to mix into stereo_.
    void mixFrames(uint32_t firstFrame, uint32_t endFrame);
    // A track's buffer and a tick's results in one of the two sets.
    float* trackBuffer(uint32_t set, uint32_t track) const;
    BlockResult* tickResults(uint32_t set, uint32_t tick) const;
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
    size_t trackStride_;                // floats from one track's buffer to the next
    std::unique_ptr<float[]> buffers_;  // [set][track][frame]
    // results_[set][tick][track]: what the track adds to that tick.
    std::unique_ptr<BlockResult[]> results_;
    std::array<uint32_t, kTrackCount> renderedTicks_{};  // per track, in the last render
    std::array<Job, kTrackCount> jobs_{};
    uint32_t jobCount_ = 0;
    // A round's jobs: the render jobs, longest first, then the mix jobs, a
    // few per thread, which fill in as the threads run out of tracks.
    std::vector<uint32_t> order_;
    uint32_t mixJobCount_ = 0;
    std::unique_ptr<float[]> stereo_;  // the mixed run's frames
    uint32_t renderSet_ = 0;           // the set the next run renders into
    uint32_t firstTick_ = 0;           // of the run being rendered
    uint32_t tickCount_ = 0;
    uint32_t pendingTicks_ = 0;  // of the run rendered last, in the other set
    uint32_t mixTickCount_ = 0;  // of the run being mixed, or mixed last
};

}  // namespace Orv
