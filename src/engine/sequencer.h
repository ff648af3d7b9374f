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
// Each tick, every track renders its block and the tracks are added to the
// frames in table order. Given a pool of threads, the tracks render a run of
// ticks ahead in parallel instead, each track on one thread, and the ticks
// are mixed from their buffers in the same order: the bits are the same for
// any number of threads.
//
// All memory is taken at construction; renderTick allocates nothing.
class Sequencer {
public:
    Sequencer(TrackTable& tracks, const Song& song, TrackPool* pool = nullptr);
    ~Sequencer();

    // Renders the next tick and returns its frames, interleaved left, right.
    std::span<const float> renderTick();

    // True once every event is dispatched and the tail has been rendered.
    bool finished() const { return !active_ && tail_ == 0; }
    // Index of the tick that renderTick renders next.
    uint32_t tick() const { return tick_; }

private:
    void dispatch();

    TrackTable& tracks_;
    const Song& song_;
    std::vector<uint32_t> cursors_;  // next undispatched event per song track
    std::unique_ptr<float[]> tickBuffer_;
    // Each track's mono output of a tick, and whether it added anything.
    std::unique_ptr<float[]> trackBuffers_;
    std::array<float*, std::tuple_size_v<TrackTable>> trackBlocks_{};
    std::array<BlockResult, std::tuple_size_v<TrackTable>> trackResults_{};
    uint32_t samplesPerTick_;
    uint32_t tick_ = 0;
    bool active_ = true;  // some track still had an undispatched event this tick
    uint16_t tail_ = kTailTicks;

    // With a pool: the tracks' rendered run of ticks, the next of its ticks
    // to mix, and the tick after the last that dispatches an event (0 when
    // the song has none), which ends the run of active ticks.
    std::unique_ptr<TrackChunks> chunks_;
    uint32_t chunkTicks_ = 0;
    uint32_t chunkIndex_ = 0;
    uint64_t activeTicks_ = 0;
};

}  // namespace Orv
