#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/track.h"
#include "engine/song_stream.h"
#include "engine/track_pool.h"

namespace Orv {

// Renders a run of ticks of every track on a pool of threads, each track on
// one thread, into a buffer of its own; mixTick then adds the tracks to a
// tick's frames in table order. Tracks are independent until the mix: each
// job dispatches its own tracks' events at the start of each tick and
// renders their blocks, exactly as the one-thread tick loop does, so the
// bits do not depend on the number of threads. A job holds one track, or
// several whose chains start with a filter (run side by side).
//
// All memory is taken at construction.
class TrackChunks : private PoolWork {
public:
    // cursors: the next undispatched event of each song track, advanced
    // here for the table's tracks (each by its own job).
    TrackChunks(TrackTable& tracks, const Song& song, std::vector<uint32_t>& cursors,
                uint32_t samplesPerTick, TrackPool& pool);

    // Ticks one render covers at most.
    uint32_t capacityTicks() const { return capacityTicks_; }

    // Dispatches and renders ticks firstTick .. firstTick + tickCount - 1
    // (tickCount at most capacityTicks) of every track.
    void render(uint32_t firstTick, uint32_t tickCount);
    // Writes tick firstTick + index of the last render to stereo: each frame
    // from +0, with the tracks added in table order.
    void mixTick(uint32_t index, float* stereo) const;

private:
    static constexpr uint32_t kTrackCount = std::tuple_size_v<TrackTable>;

    // Tracks whose chains start with a filter share jobs, so that their
    // filters run side by side: as many per job as spreads them over the
    // threads, up to the filter's lanes.
    static constexpr uint32_t kFiltersPerJob = 4;
    struct Job {
        std::array<uint32_t, kFiltersPerJob> tracks;
        uint32_t trackCount;
    };

    void runJob(uint32_t job) override;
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
    uint32_t firstTick_ = 0;
    uint32_t tickCount_ = 0;
};

}  // namespace Orv
