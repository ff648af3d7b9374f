#pragma once

#include <cstdint>

#include "midi/performer.h"
#include "plugin/channel_routing.h"

namespace Orv::Live {

// A live stream's MIDI messages (a host's, a keyboard's) to the engine's
// note events: each channel routed as the import routes a channel, then
// performed by the one performer the import uses. The caller places each
// message on a song tick; events come out through the listener.
// Allocates nothing after construction.
class MessagePerformer {
public:
    // `midiMap` must outlive the performer.
    MessagePerformer(uint32_t framesPerTick, Midi::PerformanceListener& listener,
                     uint32_t heldCapacity, const Midi::MidiMap& midiMap = Midi::songMidiMap());

    // The song's tick in frames: the rings and decays last as long in time
    // at any tempo.
    void setFramesPerTick(uint32_t framesPerTick) { performer_.setFramesPerTick(framesPerTick); }

    // A channel message (note, controller, program change) at song tick
    // `tick`, never before the last message's tick. Others are ignored.
    void message(uint64_t tick, const uint8_t* bytes, uint32_t size);

    // Performs the held events due before `tick`: the rings and decays
    // end while no message comes.
    void advanceTo(uint64_t tick) { performer_.advanceTo({tick, 0, 0}); }

    // Ends at `tick` every note sounding and every end held back (by the
    // pedal, a ring, a decay), through the listener.
    void endEveryNote(uint64_t tick) { performer_.finish(tick); }

    // Nothing held, nothing sounding; the channels keep what they play,
    // which is the musician's set-up rather than the sound's state.
    void reset();

    // What each channel plays: program changes set it, a host's saved
    // state restores it.
    const ChannelRouting& routing() const { return routing_; }
    ChannelRouting& routing() { return routing_; }

private:
    // The roles a channel plays now, a bit each: what 120 silences.
    uint32_t rolesOf(uint8_t channel) const;

    ChannelRouting routing_;
    Midi::Performer performer_;
    int64_t order_ = 0;  // of the messages, for their order within a tick
};

}  // namespace Orv::Live
