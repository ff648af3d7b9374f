#include "plugin/channel_routing.h"

#include "midi/midi_file.h"

namespace Orv::Live {

namespace {
constexpr int kOctave = 12;
}

ChannelRouting::ChannelRouting(const Midi::MidiMap& midiMap) : midiMap_(&midiMap) {
    reset();
}

void ChannelRouting::reset() {
    // A channel that has had no program change plays General MIDI's
    // program 0, the piano, as in the import; the export names every
    // melodic role's program, and sends its drums on channel 10.
    roles_.fill(midiMap_->roleOfProgram(0).value_or(Midi::kNoRole));
    roles_[Midi::kDrumChannel] = Midi::kNoRole;
}

void ChannelRouting::programChange(uint8_t channel, uint8_t program) {
    channel &= 0x0F;
    if (channel == Midi::kDrumChannel) {
        return;
    }
    if (const std::optional<int> role = midiMap_->roleOfProgram(program & 0x7F)) {
        roles_[channel] = *role;
    }
}

void ChannelRouting::setRoleOfChannel(uint8_t channel, int role) {
    channel &= 0x0F;
    if (channel != Midi::kDrumChannel && role >= Midi::kNoRole && role < midiMap_->roleCount()) {
        roles_[channel] = role;
    }
}

std::optional<RoutedNote> ChannelRouting::route(uint8_t channel, uint8_t key) const {
    channel &= 0x0F;
    key &= 0x7F;
    if (channel == Midi::kDrumChannel) {
        if (const std::optional<Midi::DrumStroke> stroke = midiMap_->percussionKey(key)) {
            return RoutedNote{stroke->role, stroke->note, true};
        }
        return std::nullopt;
    }
    const int role = roles_[channel];
    if (role == Midi::kNoRole) {
        return std::nullopt;
    }
    const int note = midiMap_->soundsOctaveUp(role) ? key - kOctave : key;
    if (note < 0) {
        return std::nullopt;
    }
    return RoutedNote{role, uint8_t(note), false};
}

}  // namespace Orv::Live
