#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/track.h"
#include "engine/engine_builder.h"
#include "midi/performer.h"
#include "midi/roles.h"
#include "plugin/message_performer.h"
#include "plugin/rate_converter.h"
#include "song/song_setup.h"

namespace Orv::Live {

// A built-in set-up's tracks ("song" unless told otherwise) played by the
// engine's tick loop from MIDI messages that arrive while it renders, at
// 44 100 frames per second. The set-up's MIDI map routes the messages.
//
// Timing: the output is the tick loop's frames delayed by kLatencyFrames.
// A message at input frame f goes on the tick whose first frame lies
// nearest to f, never one already rendered, so that events at the frames
// where ticks start land on those very ticks. While the host's time moves,
// the ticks follow the host's grid: a tick starts wherever the host's time
// is a whole number of ticks from the song's start, at the import's grid
// for the host's tempo (a whole multiple of it, at least 120 beats per
// minute). A file the host plays and the same file rendered then put every
// note on the same tick, at the same frame after the start. The latency
// covers half a tick and the wait of a message whose tick is being
// rendered.
//
// Live timing, for playing from a keyboard, trades that for a short
// latency: kLiveLatencyFrames, on a fine grid of its own (ticks of 28
// frames, 0.63 ms), each message on the tick it falls in, so a key sounds
// within the latency and equally spaced keys stay within a tick of it. The
// host's time is not followed there.
//
// Everything is allocated at construction (and by restart and useSetUp,
// which are not for the audio thread); nothing else allocates, locks or
// waits.
class LivePlayer : public FrameSource, private Midi::PerformanceListener {
public:
    static constexpr uint32_t kLatencyFrames = 2048;
    static constexpr uint32_t kLiveLatencyFrames = 32;
    // The live grid's tempo: 96 ticks of 28 frames per beat. A tick is
    // shorter than the live latency, so the tick a message falls in has
    // never started yet.
    static constexpr uint32_t kLiveGridTempo = 960;

    enum class Timing { kExact, kLive };
    // Events waiting for their tick, and ends the performer holds back (a
    // drum's ring, up to 240 ticks for the crash; the pedal; a decay).
    static constexpr uint32_t kQueueCapacity = 4096;

    // The built-in set-up of that name (findBuiltInSetUp); std::invalid_argument
    // for any other.
    explicit LivePlayer(std::string_view setUpName = kBuiltInSetUpName);
    ~LivePlayer();
    LivePlayer(const LivePlayer&) = delete;
    LivePlayer& operator=(const LivePlayer&) = delete;

    // The tempo while the host gives none, in beats per minute, rounded to
    // a whole number in kMinTempo..kMaxTempo as the import rounds a file's
    // tempo. A change takes effect from the next tick rendered.
    void setTempo(double beatsPerMinute);

    // One MIDI message at an input frame (counted at 44 100 Hz from the
    // start, as frame() counts). Notes, the sustain pedal, volume (7),
    // expression (11), "all notes off" (123) and "all sound off" (120,
    // which hosts send when their transport stops, and which also silences
    // the voices at once) act as the MIDI import performs them; a program
    // change moves the channel's later notes. Anything else is ignored.
    void midiMessage(uint64_t frame, const uint8_t* bytes, uint32_t size);

    // The host's transport: its time at an output frame (counted as frame()
    // counts, so kLatencyFrames after the input frame whose messages it
    // renders), in frames from the song's start at 44 100 per second, or
    // none; whether it rolls; its tempo (0 or less: none given).
    //
    // Hosts that compensate latency send a message kLatencyFrames before
    // the time it is meant for and their position for the output of the
    // same block, so the output frame is the one to relate it to. The time
    // moves while the transport rolls, and also where it advances by the
    // frames played though the host says it is stopped, as in the pre-roll
    // that lets the first messages arrive ahead of the start; it sets the
    // ticks then, and where it jumps, not while it stays put.
    void transport(uint64_t outputFrame, std::optional<int64_t> songFrame, bool rolling,
                   double beatsPerMinute);

    // Exact timing (the render's ticks and floats) or live timing (a short
    // latency). A change ends every note with its release, drops note-ons
    // still waiting, and moves the latency from the next message on; the
    // sound goes on without a gap or a jump. Allocates nothing.
    void setTiming(Timing timing);
    Timing timing() const { return timing_; }
    // The latency of the timing in force, in input frames.
    uint32_t latencyFrames() const {
        return timing_ == Timing::kLive ? kLiveLatencyFrames : kLatencyFrames;
    }

    // The input frame the next render call starts at: the frames rendered
    // so far.
    uint64_t frame() const { return blockStart_; }

    // The next `frames` frames, the left and right channels apart.
    void render(float* left, float* right, uint32_t frames) override;

    // Silence, a fresh set-up and ticks from 0, as at construction; the
    // channels keep the roles program changes gave them. It builds the
    // tracks anew and so allocates: for the host's activate, never while
    // rendering.
    void restart();

    // Plays the built-in set-up of that name from now on: its tracks, fresh
    // and silent, from the next tick, and its MIDI map with every channel
    // on its program 0 (ChannelRouting::reset). Every note sounding or
    // waiting is dropped, without a release. The time goes on: frame() and
    // the latency are as they were. The name of the set-up in force
    // changes nothing, routing included; a name no set-up has changes
    // nothing either, and gives false. It builds the set-up's samples and
    // so allocates: for a host's state restore, never while rendering.
    bool useSetUp(std::string_view name);
    // The name of the set-up in force ("song", "gm").
    std::string_view setUpName() const { return setUpName_; }

    // What each channel plays, for a host's saved state. Allocate nothing.
    const ChannelRouting& routing() const { return performer_->routing(); }
    ChannelRouting& routing() { return performer_->routing(); }

    // Note-ons dropped, or note-offs let in early, because the queue was
    // full: no note's end is ever lost.
    uint64_t droppedEvents() const { return dropped_; }

private:
    // The grid's tempo: the tempo control's, or the import's grid for the
    // host's tempo while the host gives one.
    uint32_t currentTempo() const {
        if (timing_ == Timing::kLive) {
            return kLiveGridTempo;
        }
        return hostTempo_ != 0 ? hostTempo_ : tempo_;
    }
    // The frame of the tick loop at which a message at input frame
    // `frame` is to sound, by the latency in force.
    uint64_t loopFrame(uint64_t frame) const;
    // The tick to render next or later in which frame falls.
    uint64_t tickContaining(uint64_t frame) const;
    // Every note ends now, held ends included, with its release; note-ons
    // still waiting are dropped.
    void endEveryNote();
    // The tick to render next or later whose first frame lies nearest frame.
    uint64_t gridTick(uint64_t frame) const;
    // The loop frame the tick loop renders next.
    uint64_t loopPosition() const { return tickStart_ - (tickFrames_ - tickPosition_); }
    // The length of tick_, the next tick to start: short where it meets the
    // host's grid, else the grid's.
    uint32_t nextTickFrames() const {
        return shortTickFrames_ != 0 ? shortTickFrames_ : samplesPerTick(currentTempo());
    }
    // Makes a tick start wherever the host's time is a whole number of
    // ticks, given its time songFrame at input frame `frame`: unless the
    // ticks are within toleranceFrames of that already, the tick being
    // rendered ends where the tick loop is, and a short one reaches the
    // host's next tick start.
    void followHostGrid(int64_t frame, int64_t songFrame, int64_t toleranceFrames);

    // The performer's events wait in the queue for their tick.
    void perform(const Midi::PerformedEvent& event) override;
    void dispatch(const Midi::PerformedEvent& event);
    void dispatchDue();
    // Dispatches the next tick's events; its frames render as blocks take them.
    void startNextTick();
    // Ends the tick being rendered at the loop's position and forgets the
    // host's grid: after a change of timing or of set-up.
    void endTickHere();

    std::string_view setUpName_;              // one of the built-in names, static storage
    std::unique_ptr<EngineBuilder> builder_;  // of that set-up
    std::unique_ptr<TrackTable> tracks_;

    std::unique_ptr<float[]> trackBuffers_;
    std::array<float*, std::tuple_size_v<TrackTable>> blocks_{};
    std::array<BlockResult, std::tuple_size_v<TrackTable>> results_{};
    std::unique_ptr<float[]> tickBuffer_;  // interleaved, a piece of a tick, up to the longest

    uint64_t tick_ = 0;          // the next tick to start
    uint64_t tickStart_ = 0;     // its first frame, in input frames
    uint32_t tickFrames_ = 0;    // frames of the tick started last
    uint32_t tickPosition_ = 0;  // of those, the next to render
    uint32_t shortTickFrames_ =
        0;  // the next tick's length when it is short to meet the host's grid
    uint32_t silenceLeft_ = kLatencyFrames;
    // The output's delay behind the tick loop: the latency at the last
    // restart. A message sounds `latencyFrames()` after its input frame,
    // at loop frame input + latencyFrames() - loopDelayFrames_.
    uint32_t loopDelayFrames_ = kLatencyFrames;
    Timing timing_ = Timing::kExact;
    uint64_t blockStart_ = 0;  // input frame of the next render call's first frame

    uint32_t tempo_ = 120;
    uint32_t hostTempo_ = 0;  // the grid for the host's tempo; 0 while the host gives none

    // The host's last time: the output frame and its song frame.
    std::optional<int64_t> positionOutputFrame_;
    int64_t positionSongFrame_ = 0;
    // The input frame where the host's song starts, while it lies ahead: the
    // tick starting there restarts the effects' time, as a render starts it.
    std::optional<uint64_t> songStartFrame_;

    // The messages of the 16 channels made into the engine's events: the
    // routing, the pedal, volume and expression, the drums' ring, notes two
    // channels hold, the ends of self-ending notes held to their silence.
    // Built for the set-up's map, and anew for another set-up's.
    std::unique_ptr<MessagePerformer> performer_;

    std::unique_ptr<Midi::PerformedEvent[]> queue_;  // sorted by tick
    uint32_t queued_ = 0;
    uint64_t dropped_ = 0;
};

}  // namespace Orv::Live
