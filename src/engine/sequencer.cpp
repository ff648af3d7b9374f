#include "engine/sequencer.h"

#include <algorithm>

#include "engine/track_chunks.h"

namespace Orv {

uint32_t samplesPerTick(uint32_t tempo) {
    return kFramesPerSecond * 60 / (tempo * kTicksPerBeat);
}

uint64_t songTickCount(const Song& song) {
    bool anyEvent = false;
    uint32_t lastTick = 0;
    for (const std::vector<NoteEvent>& events : song.tracks) {
        if (!events.empty()) {
            anyEvent = true;
            lastTick =
                std::max(lastTick, events.back().tick);  // ticks never decrease within a track
        }
    }
    return anyEvent ? uint64_t(lastTick) + 1 + kTailTicks : kTailTicks;
}

bool dispatchDueEvents(Track* track, const std::vector<NoteEvent>& events, uint32_t& cursor,
                       uint32_t tick) {
    const bool eventsLeft = cursor < events.size();
    while (cursor < events.size() && events[cursor].tick <= tick) {
        const NoteEvent& event = events[cursor++];
        if (track == nullptr) {
            continue;
        }
        if (event.type == NoteEvent::kNoteOn) {
            track->noteOn(event.note, event.velocity);
        } else if (event.type == NoteEvent::kNoteOff) {
            track->noteOff(event.note);
        }
    }
    return eventsLeft;
}

void renderTickFrames(TrackTable& tracks, float* const* blocks, BlockResult* results, float* stereo,
                      uint32_t frames) {
    std::array<Track*, std::tuple_size_v<TrackTable>> pointers{};
    for (size_t t = 0; t < tracks.size(); ++t) {
        pointers[t] = &tracks[t];
    }
    // Track by track over the tick; then every frame starts from +0 and
    // takes the tracks' contributions in table order.
    renderTrackBlocks(pointers.data(), blocks, results, tracks.size(), frames);
    std::fill(stereo, stereo + 2 * std::size_t(frames), 0.0f);
    mixTrackBlocks(tracks.data(), results, blocks, tracks.size(), stereo, frames);
}

Sequencer::Sequencer(TrackTable& tracks, const Song& song, TrackPool* pool)
    : tracks_(tracks),
      song_(song),
      cursors_(song.tracks.size(), 0),
      samplesPerTick_(Orv::samplesPerTick(song.tempo)) {
    tickBuffer_ = std::make_unique<float[]>(2 * std::size_t(samplesPerTick_));
    trackBuffers_ = std::make_unique<float[]>(tracks_.size() * samplesPerTick_);
    for (size_t t = 0; t < tracks_.size(); ++t) {
        trackBlocks_[t] = trackBuffers_.get() + t * samplesPerTick_;
    }
    if (pool != nullptr && pool->threadCount() > 1) {
        chunks_ = std::make_unique<TrackChunks>(tracks_, song_, cursors_, samplesPerTick_, *pool);
        // A track with an event left sets active at every tick up to the
        // latest tick of its events (an event is handled at the first tick
        // not before it, and none before its predecessor).
        for (const std::vector<NoteEvent>& events : song_.tracks) {
            for (const NoteEvent& event : events) {
                activeTicks_ = std::max(activeTicks_, uint64_t(event.tick) + 1);
            }
        }
    }
}

Sequencer::~Sequencer() = default;

void Sequencer::dispatch() {
    active_ = false;
    for (std::size_t t = 0; t < song_.tracks.size(); ++t) {
        Track* track = t < tracks_.size() ? &tracks_[t] : nullptr;
        if (dispatchDueEvents(track, song_.tracks[t], cursors_[t], tick_)) {
            active_ = true;
        }
    }
}

std::span<const float> Sequencer::renderTick() {
    // The tick does not change within a tick, so a dispatch ahead of any later
    // frame would find nothing due and leave `active_` as it is: one dispatch
    // ahead of the first frame does the same work.
    if (chunks_) {
        if (chunkIndex_ == chunkTicks_) {
            // Up to the end of the song: its active ticks and then the tail.
            const uint64_t endTick = activeTicks_ + kTailTicks;
            const uint64_t left = endTick > tick_ ? endTick - tick_ : 1;
            chunkTicks_ = uint32_t(std::min<uint64_t>(chunks_->capacityTicks(), left));
            chunks_->render(tick_, chunkTicks_);
            chunkIndex_ = 0;
        }
        chunks_->mixTick(chunkIndex_++, tickBuffer_.get());
        active_ = tick_ < activeTicks_;
    } else {
        dispatch();
        renderTickFrames(tracks_, trackBlocks_.data(), trackResults_.data(), tickBuffer_.get(),
                         samplesPerTick_);
    }
    ++tick_;
    // While events remain the tail waits; from the first tick that starts
    // with none left, each rendered tick uses up one tail tick.
    if (!active_) {
        --tail_;
    }
    return {tickBuffer_.get(), 2 * std::size_t(samplesPerTick_)};
}

}  // namespace Orv
