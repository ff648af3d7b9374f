#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/audio_format.h"
#include "core/track.h"
#include "engine/song_stream.h"

namespace Orv {

// Ticks rendered after the last event so that releases and effect tails ring out.
constexpr uint16_t kTailTicks = 1024;

// Frames per tick: floor(44 100 * 60 / (tempo * 96)); tempo must be 1..27 562.
uint32_t samplesPerTick(uint32_t tempo);

// Ticks the tick loop renders for `song`: the last event's tick plus 1025
// (that tick and the 1024 of the tail), or the tail alone if there is no
// event. Events of tracks beyond the table count too: they keep the loop
// running until they are consumed.
uint64_t songTickCount(const Song& song);

// Hands the events of one song track that are due at tick (tick not after
// it) to its table track, in stream order, and advances cursor past them;
// track is null for a song track beyond the table, whose events are consumed
// without effect. Returns whether an event was left before the call.
bool dispatchDueEvents(Track* track, const std::vector<NoteEvent>& events, uint32_t& cursor,
                       uint32_t tick);

// One tick of the tick loop after its dispatch: every track renders its
// block into blocks[t] (results[t] its result), and the tracks are added
// to the zeroed stereo frames in table order. The Sequencer and the live
// player (the plugin, whose events come from a host) both render ticks here.
void renderTickFrames(TrackTable& tracks, float* const* blocks, BlockResult* results, float* stereo,
                      uint32_t frames);

class TrackChunks;
class TrackPool;

// The tick loop: hands due events to their tracks and mixes each tick's
// frames through all tracks into the tick buffer. Events of song tracks
// beyond the table are consumed without effect.
//
// The tracks render runs of ticks ahead (TrackChunks), in parallel on a
// pool of threads when one is given, else one tick at a time, one track
// after the other on the caller's thread; a run's frames are mixed track by
// track in table order, each frame from +0, split by frame range over the
// same threads, while the next run renders.
// Every frame takes the same operations in the same order, so the bits are
// the same for any number of threads.
//
// All memory is taken at construction; renderTick allocates nothing.
class Sequencer {
public:
    // Without a pool, everything renders on the calling thread.
    Sequencer(TrackTable& tracks, const Song& song, TrackPool* pool = nullptr);
    ~Sequencer();

    // Renders the next tick and returns its frames, interleaved left, right;
    // they stay valid until the next call.
    std::span<const float> renderTick();

    // True once every event is dispatched and the tail has been rendered.
    bool finished() const { return tick_ >= endTick_; }
    // Index of the tick that renderTick renders next.
    uint32_t tick() const { return tick_; }

private:
    // The ticks of a run from firstTick: up to the song's end, at least one.
    uint32_t runTicks(uint64_t firstTick) const;

    std::vector<uint32_t> cursors_;       // next undispatched event per song track
    std::unique_ptr<TrackPool> ownPool_;  // a pool of one thread (the caller's) when none is given
    uint32_t samplesPerTick_;
    uint64_t endTick_;  // songTickCount: the ticks the loop renders
    uint32_t tick_ = 0;

    // The tracks' runs of ticks: the next tick of the mixed run to hand out,
    // and the ticks of the run rendered ahead of it, not yet mixed.
    std::unique_ptr<TrackChunks> chunks_;
    uint32_t chunkIndex_ = 0;
    uint32_t aheadTicks_ = 0;
};

}  // namespace Orv
