#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "midi/midi_map.h"

namespace Orv::Live {

// Where a note a host sends on a MIDI channel goes: the role (a track of
// the set-up) and the note that role plays. A stroke is a
// percussion key of channel 10, which rings for its drum's length as the
// MIDI import holds it.
struct RoutedNote {
    int role;
    uint8_t note;
    bool stroke;
};

// The MIDI import's default mapping, decided per event instead of per file:
// channel 10 by percussion key, a channel's program change by General MIDI
// family, and otherwise the piano's role, as for a channel that never
// changes its program.
// The one-cycle roles sound an octave above their note, so their keys are
// taken an octave down, as the import does.
class ChannelRouting {
public:
    // `midiMap` must outlive the routing.
    explicit ChannelRouting(const Midi::MidiMap& midiMap = Midi::songMidiMap());

    const Midi::MidiMap& midiMap() const { return *midiMap_; }

    // A program (0 to 127) with a family a role plays sends the channel's
    // later notes to that role; other programs, and any on channel 10,
    // leave the channel as it is.
    void programChange(uint8_t channel, uint8_t program);

    // nullopt when the note goes nowhere: a key channel 10 has no drum
    // for, a channel without a role, or a key an octave down would take
    // below note 0.
    std::optional<RoutedNote> route(uint8_t channel, uint8_t key) const;

    // The role a melodic channel plays now (kNoRole for none); channel 10
    // routes by key.
    int roleOfChannel(uint8_t channel) const { return roles_[channel & 0x0F]; }
    // Sets what a melodic channel plays, as a host's saved state gives it
    // back: a role or kNoRole. Channel 10 and roles out of range are left.
    void setRoleOfChannel(uint8_t channel, int role);

    // Every channel back to the piano's role, channel 10 to its keys.
    void reset();

private:
    const Midi::MidiMap* midiMap_;
    std::array<int, 16> roles_{};
};

}  // namespace Orv::Live
