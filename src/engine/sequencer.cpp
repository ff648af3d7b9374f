#include "engine/sequencer.h"

#include <algorithm>

#include "engine/track_chunks.h"
#include "engine/track_pool.h"

namespace Orv {

namespace {

// The run of ticks the tracks render ahead on a pool, about 0.37 s at 44 100
// frames per second. Each run costs a round of the pool, some 20
// microseconds of waking and waiting for threads on the 2-core machine, and
// far more when other programs keep the cores busy, so runs are long: with
// two threads 22 % faster than runs of 4096 frames, at no measurable cost in
// cache misses on one (64 KiB a track).
constexpr uint32_t kPoolRunFrames = 16384;

}  // namespace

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
    : cursors_(song.tracks.size(), 0),
      samplesPerTick_(Orv::samplesPerTick(song.tempo)),
      endTick_(songTickCount(song)) {
    // Without a pool, a tick at a time on the caller's pool of one: every
    // call then costs one tick, as a real-time caller (the web page's audio
    // worklet, which renders a tick per call) needs.
    uint32_t runTicks = 1;
    if (pool == nullptr) {
        ownPool_ = std::make_unique<TrackPool>(1);
        pool = ownPool_.get();
    } else {
        runTicks = std::max<uint32_t>(1, kPoolRunFrames / samplesPerTick_);
    }
    chunks_ =
        std::make_unique<TrackChunks>(tracks, song, cursors_, samplesPerTick_, runTicks, *pool);
}

Sequencer::~Sequencer() = default;

std::span<const float> Sequencer::renderTick() {
    if (chunkIndex_ == chunks_->mixedTicks()) {
        if (aheadTicks_ == 0) {
            // Nothing rendered ahead (the first tick, or a tick past the
            // end, which renders the silence and tails that follow).
            aheadTicks_ = runTicks(tick_);
            chunks_->advance(tick_, aheadTicks_);
        }
        // The run after the one ahead renders while that one is mixed.
        const uint64_t next = uint64_t(tick_) + aheadTicks_;
        const uint32_t nextTicks = next < endTick_ ? runTicks(next) : 0;
        chunks_->advance(uint32_t(next), nextTicks);
        aheadTicks_ = nextTicks;
        chunkIndex_ = 0;
    }
    ++tick_;
    return chunks_->tickFrames(chunkIndex_++);
}

uint32_t Sequencer::runTicks(uint64_t firstTick) const {
    // Up to the end of the song, and at least one tick.
    const uint64_t left = endTick_ > firstTick ? endTick_ - firstTick : 1;
    return uint32_t(std::min<uint64_t>(chunks_->capacityTicks(), left));
}

}  // namespace Orv
