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
// tick: every role on the channel orvaly-midi export gives it, the
// one-cycle roles an octave up. (Drums go by their own channels here: on
// channel 10 a stroke rings for its drum's length, as the import holds it,
// and the boom's key would come back as a kick; small_hours.mid plays
// channel 10.)
inline std::vector<TimedMessage> messagesOf(const Song& song) {
    std::vector<TimedMessage> messages;
    const uint64_t tickFrames = samplesPerTick(song.tempo);
    for (int role = 0; role < int(song.tracks.size()); ++role) {
        for (const NoteEvent& event : song.tracks[std::size_t(role)]) {
            if (event.type != NoteEvent::kNoteOn && event.type != NoteEvent::kNoteOff) continue;
            const bool on = event.type == NoteEvent::kNoteOn;
            const uint8_t channel = Midi::channelOf(role);
            int key = event.note;
            if (Midi::soundsOctaveUp(role)) key += kOctave;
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
