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
    results_ = std::make_unique<BlockResult[]>(size_t(capacityTicks_) * kTrackCount);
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

void TrackChunks::groupJobs() {
    uint32_t filterLedTracks = 0;
    for (const Track& track : tracks_) {
        filterLedTracks += track.leadingFilter() != nullptr ? 1 : 0;
    }
    const uint32_t threads = pool_.threadCount();
    const uint32_t filtersPerJob =
        std::clamp<uint32_t>((filterLedTracks + threads - 1) / threads, 1, kFiltersPerJob);
    jobCount_ = 0;
    uint32_t openFilterJob = kTrackCount;  // a job with room for another filter track
    for (uint32_t t = 0; t < kTrackCount; ++t) {
        const bool filterLed = tracks_[t].leadingFilter() != nullptr;
        if (filterLed && openFilterJob < jobCount_) {
            Job& job = jobs_[openFilterJob];
            job.tracks[job.trackCount++] = t;
            if (job.trackCount >= filtersPerJob) {
                openFilterJob = kTrackCount;
            }
            continue;
        }
        Job& job = jobs_[jobCount_];
        job.trackCount = 1;
        job.tracks[0] = t;
        if (filterLed && filtersPerJob > 1) {
            openFilterJob = jobCount_;
        }
        ++jobCount_;
    }
}

void TrackChunks::render(uint32_t firstTick, uint32_t tickCount) {
    firstTick_ = firstTick;
    tickCount_ = tickCount;
    groupJobs();
    // The jobs that were busiest in the last run go first, so that the
    // threads finish about together. An insertion sort: stable, and unlike
    // std::stable_sort it never takes a buffer.
    std::array<uint32_t, kTrackCount> cost{};
    for (uint32_t j = 0; j < jobCount_; ++j) {
        order_[j] = j;
        for (uint32_t i = 0; i < jobs_[j].trackCount; ++i) {
            const uint32_t track = jobs_[j].tracks[i];
            cost[j] += renderedTicks_[track] * tickCost(track);
        }
    }
    for (uint32_t i = 1; i < jobCount_; ++i) {
        const uint32_t job = order_[i];
        uint32_t j = i;
        for (; j > 0 && cost[order_[j - 1]] < cost[job]; --j) {
            order_[j] = order_[j - 1];
        }
        order_[j] = job;
    }
    pool_.run(*this, std::span<const uint32_t>(order_.data(), jobCount_));
}

void TrackChunks::runJob(uint32_t job) {
    const Job& tracks = jobs_[job];
    Track* targets[kFiltersPerJob];
    float* blocks[kFiltersPerJob];
    BlockResult results[kFiltersPerJob];
    for (uint32_t i = 0; i < tracks.trackCount; ++i) {
        targets[i] = &tracks_[tracks.tracks[i]];
        renderedTicks_[tracks.tracks[i]] = 0;
    }
    for (uint32_t k = 0; k < tickCount_; ++k) {
        for (uint32_t i = 0; i < tracks.trackCount; ++i) {
            const uint32_t track = tracks.tracks[i];
            if (track < song_.tracks.size()) {
                dispatchDueEvents(targets[i], song_.tracks[track], cursors_[track], firstTick_ + k);
            }
            blocks[i] = buffers_.get() + trackStride_ * track + size_t(k) * samplesPerTick_;
        }
        renderTrackBlocks(targets, blocks, results, tracks.trackCount, samplesPerTick_);
        for (uint32_t i = 0; i < tracks.trackCount; ++i) {
            const uint32_t track = tracks.tracks[i];
            results_[size_t(k) * kTrackCount + track] = results[i];
            renderedTicks_[track] += results[i].rendered ? 1 : 0;
        }
    }
}

void TrackChunks::mixTick(uint32_t index, float* stereo) const {
    std::fill(stereo, stereo + 2 * size_t(samplesPerTick_), 0.0f);
    const float* blocks[kTrackCount];
    for (uint32_t t = 0; t < kTrackCount; ++t) {
        blocks[t] = buffers_.get() + trackStride_ * t + size_t(index) * samplesPerTick_;
    }
    mixTrackBlocks(tracks_.data(), results_.get() + size_t(index) * kTrackCount, blocks,
                   kTrackCount, stereo, samplesPerTick_);
}

}  // namespace Orv
