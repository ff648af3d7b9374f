#pragma once

#include <algorithm>
#include <vector>

#include "engine/sequencer.h"
#include "engine/song_stream.h"
#include "midi/midi_file.h"
#include "midi/roles.h"
#include "plugin/lv2_host.h"

namespace Orv::Testing {

inline constexpr int kOctave = 12;

// A song's events as a host sends them, each at the first frame of its
// tick, on the channels and keys orvaly-midi export gives them: each
// melodic role on its channel after its program, the one-cycle roles an
// octave up, the drums on channel 10 by key.
inline std::vector<TimedMessage> messagesOf(const Song& song) {
    std::vector<TimedMessage> messages;
    for (int role = kLeadTrack; role < int(song.tracks.size()); ++role) {
        if (Midi::isMelodicRole(role)) {
            messages.push_back(
                {0,
                 {uint8_t(Midi::kProgramChange | Midi::channelOf(role)), Midi::programOf(role), 0},
                 2});
        }
    }
    const uint64_t tickFrames = samplesPerTick(song.tempo);
    for (int role = 0; role < int(song.tracks.size()); ++role) {
        for (const NoteEvent& event : song.tracks[std::size_t(role)]) {
            if (event.type != NoteEvent::kNoteOn && event.type != NoteEvent::kNoteOff) continue;
            const bool on = event.type == NoteEvent::kNoteOn;
            uint8_t channel = Midi::channelOf(role);
            int key = event.note;
            if (const auto drumKey =
                    Midi::isDrumRole(role) ? Midi::drumNumberOf(role, event.note) : std::nullopt) {
                channel = Midi::kDrumChannel;
                key = *drumKey;
            } else if (Midi::soundsOctaveUp(role)) {
                key += kOctave;
            }
            messages.push_back({event.tick * tickFrames,
                                {uint8_t((on ? Midi::kNoteOn : Midi::kNoteOff) | channel),
                                 uint8_t(key), uint8_t(on ? event.velocity : 64)},
                                3});
        }
    }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const TimedMessage& a, const TimedMessage& b) {
                         return a.frame < b.frame;
                     });
    return messages;
}

}  // namespace Orv::Testing
