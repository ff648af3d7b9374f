#include "engine/track_chunks.h"

#include <algorithm>

#include "engine/sequencer.h"

namespace Orv {

namespace {

// About a tenth of a second at 44 100 frames per second: long enough that
// starting the threads is rare, short enough to keep the buffers small.
constexpr uint32_t kChunkFrames = 4096;
// Floats, so that each track's buffer starts on its own cache line.
constexpr size_t kAlignmentFloats = 16;

}  // namespace

TrackChunks::TrackChunks(TrackTable& tracks, const Song& song, std::vector<uint32_t>& cursors,
                         uint32_t samplesPerTick, TrackPool& pool)
    : tracks_(tracks),
      song_(song),
      cursors_(cursors),
      pool_(pool),
      samplesPerTick_(samplesPerTick),
      capacityTicks_(std::max<uint32_t>(1, kChunkFrames / samplesPerTick)) {
    const size_t frames = size_t(capacityTicks_) * samplesPerTick_;
    trackStride_ = (frames + kAlignmentFloats - 1) / kAlignmentFloats * kAlignmentFloats;
    buffers_ = std::make_unique<float[]>(trackStride_ * kTrackCount);
    rendered_ = std::make_unique<bool[]>(size_t(capacityTicks_) * kTrackCount);
    for (uint32_t t = 0; t < kTrackCount; ++t) {
        order_[t] = t;
    }
}

uint32_t TrackChunks::tickCost(uint32_t track) const {
    // The voices count as one effect; a reverb as four.
    uint32_t cost = 1;
    for (const auto& effect : tracks_[track].effects) {
        if (effect) {
            cost += effect->kind() == Effect::Kind::kReverb ? 4 : 1;
        }
    }
    return cost;
}

void TrackChunks::render(uint32_t firstTick, uint32_t tickCount) {
    firstTick_ = firstTick;
    tickCount_ = tickCount;
    // The tracks that were busiest in the last run go first, so that the
    // threads finish about together.
    std::array<uint32_t, kTrackCount> cost{};
    for (uint32_t t = 0; t < kTrackCount; ++t) {
        cost[t] = renderedTicks_[t] * tickCost(t);
    }
    // An insertion sort: stable, and unlike std::stable_sort it never takes
    // a buffer.
    for (uint32_t i = 1; i < kTrackCount; ++i) {
        const uint32_t track = order_[i];
        uint32_t j = i;
        for (; j > 0 && cost[order_[j - 1]] < cost[track]; --j) {
            order_[j] = order_[j - 1];
        }
        order_[j] = track;
    }
    pool_.run(*this, order_);
}

void TrackChunks::runJob(uint32_t track) {
    Track& target = tracks_[track];
    float* buffer = buffers_.get() + trackStride_ * track;
    bool* rendered = rendered_.get() + size_t(capacityTicks_) * track;
    const bool hasEvents = track < song_.tracks.size();
    uint32_t renderedTicks = 0;
    for (uint32_t k = 0; k < tickCount_; ++k) {
        if (hasEvents) {
            dispatchDueEvents(&target, song_.tracks[track], cursors_[track], firstTick_ + k);
        }
        rendered[k] = target.renderBlock(buffer + size_t(k) * samplesPerTick_, samplesPerTick_);
        renderedTicks += rendered[k] ? 1 : 0;
    }
    renderedTicks_[track] = renderedTicks;
}

void TrackChunks::mixTick(uint32_t index, float* stereo) const {
    std::fill(stereo, stereo + 2 * size_t(samplesPerTick_), 0.0f);
    for (uint32_t t = 0; t < kTrackCount; ++t) {
        if (rendered_[size_t(capacityTicks_) * t + index]) {
            const float* mono = buffers_.get() + trackStride_ * t + size_t(index) * samplesPerTick_;
            tracks_[t].mixBlock(mono, stereo, samplesPerTick_);
        }
    }
}

}  // namespace Orv
