/*
 * Turns a live stream's raw channel messages into the performer's events. A program change only
 * retargets the channel's routing. A note or controller is stamped with its tick and a rising
 * order number, the performer is advanced to that position, and the event is handed over. reset
 * clears the performer and the order count but leaves the routing as it is.
 */
#include "plugin/message_performer.h"

#include "midi/midi_file.h"
#include "midi/roles.h"

namespace Orv::Live {

MessagePerformer::MessagePerformer(uint32_t framesPerTick, Midi::PerformanceListener& listener,
                                   uint32_t heldCapacity, const Midi::MidiMap& midiMap)
    : routing_(midiMap),
      performer_(midiMap, Midi::kChannelCount, framesPerTick, false, listener, heldCapacity) {}

void MessagePerformer::reset() {
    performer_.reset();
    order_ = 0;
}

void MessagePerformer::message(uint64_t tick, const uint8_t* bytes, uint32_t size) {
    // A program change needs two bytes, a note or controller three; anything shorter, and every
    // other kind of message, is dropped.
    if (size < 2) {
        return;
    }
    const uint8_t kind = bytes[0] & 0xF0;
    const uint8_t channel = bytes[0] & 0x0F;
    if (kind == Midi::kProgramChange) {
        routing_.programChange(channel, bytes[1]);
        return;
    }
    const bool note = kind == Midi::kNoteOn || kind == Midi::kNoteOff;
    if (size < 3 || (!note && kind != Midi::kController)) {
        return;
    }
    // order_ counts every note and controller, so two messages on one tick keep the order in which
    // they arrived.
    const Midi::PerformancePosition at{tick, 0, order_++};
    performer_.advanceTo(at);
    if (kind == Midi::kController) {
        performer_.controller(at, channel, bytes[1] & 0x7F, bytes[2] & 0x7F, rolesOf(channel));
        return;
    }
    Midi::RoutedNote routed;
    routed.at = at;
    routed.source = channel;
    routed.key = bytes[1] & 0x7F;
    routed.velocity = bytes[2] & 0x7F;
    // A note-on with velocity 0 is taken as a note-off, as MIDI allows.
    routed.on = kind == Midi::kNoteOn && routed.velocity > 0;
    // A note-off that routes nowhere still ends what its note-on started.
    if (const std::optional<RoutedNote> route = routing_.route(channel, routed.key)) {
        routed.role = route->role;
        routed.note = route->note;
        routed.rings = route->stroke;
    }
    performer_.note(routed);
}

uint32_t MessagePerformer::rolesOf(uint8_t channel) const {
    if (channel == Midi::kDrumChannel) {
        return routing_.midiMap().drumRoleBits();
    }
    const int role = routing_.roleOfChannel(channel);
    // For example, role 3 gives 1u << 3 = 8; a channel with no role gives 0, so its controller
    // reaches no role.
    return role == Midi::kNoRole ? 0u : 1u << role;
}

}  // namespace Orv::Live
