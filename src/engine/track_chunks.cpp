#include "engine/track_chunks.h"

#include <algorithm>

#include "engine/sequencer.h"

namespace Orv {

namespace {

// The mix of a run is cut into this many frame ranges per thread, so that a
// thread that starts late (woken late, or descheduled on a busy machine)
// leaves its share to the others rather than hold up the run.
constexpr uint32_t kMixPiecesPerThread = 4;
// Floats, so that each track's buffer starts on its own cache line.
constexpr size_t kAlignmentFloats = 16;

}  // namespace

TrackChunks::TrackChunks(TrackTable& tracks, const Song& song, std::vector<uint32_t>& cursors,
                         uint32_t samplesPerTick, uint32_t capacityTicks, TrackPool& pool)
    : tracks_(tracks),
      song_(song),
      cursors_(cursors),
      pool_(pool),
      samplesPerTick_(samplesPerTick),
      capacityTicks_(std::max<uint32_t>(1, capacityTicks)) {
    const size_t frames = size_t(capacityTicks_) * samplesPerTick_;
    trackStride_ = (frames + kAlignmentFloats - 1) / kAlignmentFloats * kAlignmentFloats;
    buffers_ = std::make_unique<float[]>(2 * trackStride_ * kTrackCount);
    results_ = std::make_unique<BlockResult[]>(2 * size_t(capacityTicks_) * kTrackCount);
    stereo_ = std::make_unique<float[]>(2 * frames);
    mixJobCount_ = kMixPiecesPerThread * pool_.threadCount();
    order_.resize(kTrackCount + mixJobCount_);
}

float* TrackChunks::trackBuffer(uint32_t set, uint32_t track) const {
    return buffers_.get() + trackStride_ * (size_t(set) * kTrackCount + track);
}

BlockResult* TrackChunks::tickResults(uint32_t set, uint32_t tick) const {
    return results_.get() + (size_t(set) * capacityTicks_ + tick) * kTrackCount;
}

uint32_t TrackChunks::tickCost(uint32_t track) const {
    // The voices count as one (Effect::blockCost).
    uint32_t cost = 1;
    for (const auto& effect : tracks_[track].effects) {
        if (effect) {
            cost += effect->blockCost();
        }
    }
    return cost;
}

void TrackChunks::groupJobs() {
    // What each track cost in the last run: the next run is most often alike.
    std::array<uint32_t, kTrackCount> cost{};
    // The tracks led by an effect that runs side by side, costliest first.
    std::array<uint32_t, kTrackCount> led{};
    uint32_t ledCount = 0;
    for (uint32_t t = 0; t < kTrackCount; ++t) {
        cost[t] = renderedTicks_[t] * tickCost(t);
        if (tracks_[t].leadingSideBySide() == nullptr) {
            continue;
        }
        // An insertion sort: stable, and it never takes a buffer.
        uint32_t i = ledCount++;
        for (; i > 0 && cost[led[i - 1]] < cost[t]; --i) {
            led[i] = led[i - 1];
        }
        led[i] = t;
    }
    const uint32_t threads = pool_.threadCount();
    const uint32_t ledPerJob = std::max<uint32_t>(1, (ledCount + threads - 1) / threads);
    // The led tracks go, costliest first, each to the cheapest job so
    // far that has room, so that those jobs cost about the same.
    jobCount_ = (ledCount + ledPerJob - 1) / ledPerJob;
    std::array<uint32_t, kTrackCount> jobCost{};
    for (uint32_t j = 0; j < jobCount_; ++j) {
        jobs_[j].trackCount = 0;
    }
    for (uint32_t i = 0; i < ledCount; ++i) {
        uint32_t cheapest = jobCount_;
        for (uint32_t j = 0; j < jobCount_; ++j) {
            if (jobs_[j].trackCount < ledPerJob &&
                (cheapest == jobCount_ || jobCost[j] < jobCost[cheapest])) {
                cheapest = j;
            }
        }
        Job& job = jobs_[cheapest];
        job.tracks[job.trackCount++] = led[i];
        jobCost[cheapest] += cost[led[i]];
    }
    for (uint32_t t = 0; t < kTrackCount; ++t) {
        if (tracks_[t].leadingSideBySide() == nullptr) {
            jobs_[jobCount_++] = Job{.tracks = {t}, .trackCount = 1};
        }
    }
}

void TrackChunks::advance(uint32_t firstTick, uint32_t tickCount) {
    firstTick_ = firstTick;
    tickCount_ = tickCount;
    mixTickCount_ = pendingTicks_;
    jobCount_ = 0;
    if (tickCount_ > 0) {
        groupJobs();
    }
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
    uint32_t jobs = jobCount_;
    if (mixTickCount_ > 0) {
        for (uint32_t m = 0; m < mixJobCount_; ++m) {
            order_[jobs++] = kMixJobs + m;
        }
    }
    pool_.run(*this, std::span<const uint32_t>(order_.data(), jobs));
    pendingTicks_ = tickCount_;
    renderSet_ = 1 - renderSet_;
}

void TrackChunks::runJob(uint32_t job) {
    if (job < kMixJobs) {
        renderJob(jobs_[job]);
        return;
    }
    // Equal frame ranges: a frame costs about the same to mix anywhere in the run.
    const uint64_t frames = uint64_t(mixTickCount_) * samplesPerTick_;
    const uint64_t pieces = mixJobCount_;
    const uint64_t piece = job - kMixJobs;
    mixFrames(uint32_t(frames * piece / pieces), uint32_t(frames * (piece + 1) / pieces));
}

void TrackChunks::renderJob(const Job& tracks) {
    Track* targets[kTrackCount];
    float* blocks[kTrackCount];
    BlockResult results[kTrackCount];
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
            blocks[i] = trackBuffer(renderSet_, track) + size_t(k) * samplesPerTick_;
        }
        renderTrackBlocks(targets, blocks, results, tracks.trackCount, samplesPerTick_);
        for (uint32_t i = 0; i < tracks.trackCount; ++i) {
            const uint32_t track = tracks.tracks[i];
            tickResults(renderSet_, k)[track] = results[i];
            renderedTicks_[track] += results[i].rendered ? 1 : 0;
        }
    }
}

void TrackChunks::mixFrames(uint32_t firstFrame, uint32_t endFrame) {
    std::fill(stereo_.get() + 2 * size_t(firstFrame), stereo_.get() + 2 * size_t(endFrame), 0.0f);
    // Tick by tick, as each tick's blocks have results of their own.
    const float* blocks[kTrackCount];
    for (uint32_t frame = firstFrame; frame < endFrame;) {
        const uint32_t tick = frame / samplesPerTick_;
        const uint32_t tickEnd = std::min(endFrame, (tick + 1) * samplesPerTick_);
        for (uint32_t t = 0; t < kTrackCount; ++t) {
            blocks[t] = trackBuffer(1 - renderSet_, t) + frame;
        }
        mixTrackBlocks(tracks_.data(), tickResults(1 - renderSet_, tick), blocks, kTrackCount,
                       stereo_.get() + 2 * size_t(frame), tickEnd - frame);
        frame = tickEnd;
    }
}

std::span<const float> TrackChunks::tickFrames(uint32_t index) const {
    return {stereo_.get() + 2 * size_t(index) * samplesPerTick_, 2 * size_t(samplesPerTick_)};
}

}  // namespace Orv
