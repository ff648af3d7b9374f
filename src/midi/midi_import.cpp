#include "midi/midi_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "midi/import_sources.h"
#include "midi/midi_export.h"
#include "midi/midi_time.h"
#include "midi/role_tracks.h"

namespace Orv::Midi {

namespace {

constexpr int kOctave = 12;

// A velocity at a channel's volume and expression, as General MIDI hears
// them: each scales the amplitude by its square, (value / 127)^2, the volume
// against the loudest in the file, so that the loudest channel keeps its
// velocities and the others fall back by as much as the file asks.
uint8_t scaledVelocity(uint8_t velocity, uint8_t volume, uint8_t expression,
                       uint8_t loudestVolume) {
    const double volumeGain = double(volume) / loudestVolume;
    const double expressionGain = double(expression) / kDefaultExpression;
    const long scaled =
        std::lround(velocity * volumeGain * volumeGain * expressionGain * expressionGain);
    return uint8_t(std::clamp<long>(scaled, 1, 127));
}

// The walk through a file's events, track by track, that sends each note of
// a routed source to its role: at the song's tick, at the note its role
// plays, with the velocity its channel's volume and expression leave it, and
// its end held while the channel's sustain pedal is down.
class NoteRouter {
public:
    NoteRouter(const TimeMap& time, const ImportOptions& options, ImportReport& report)
        : time_(time), options_(options), report_(report) {
        for (const DrumMapOverride& map : options.drumMaps) {
            drumRoles_[map.key] = map.role;
        }
        loudestVolume_ = std::max<uint8_t>(report.loudestVolume, 1);
    }

    // Routes the notes of one track; called for every track, in file order.
    void routeTrack(uint32_t track, const std::vector<MidiEvent>& events) {
        track_ = track;
        channels_ = {};
        strokes_ = {};
        while (firstSource_ < report_.sources.size() &&
               report_.sources[firstSource_].track == track) {
            channels_[report_.sources[firstSource_].channel].source = int32_t(firstSource_);
            ++firstSource_;
        }
        for (std::size_t index = 0; index < events.size(); ++index) {
            const MidiEvent& event = events[index];
            const int64_t order = int64_t(index) * 2;
            if (event.kind() == kController) {
                followController(event, order);
            } else if (event.startsNote() || event.endsNote()) {
                routeNote(event, order);
            }
        }
        if (!events.empty()) {
            const uint32_t lastTick = time_.songTick(events.back().tick, events.back().fileOffset);
            endTick_ = std::max(endTick_, lastTick);
            // A pedal still down when the track ends lets go there.
            for (uint8_t channel = 0; channel < kChannelCount; ++channel) {
                for (auto& [routed, stroke] : channels_[channel].heldOffs) {
                    routed.tick = lastTick;
                    routed.order = int64_t(events.size()) * 2;
                    deliver(routed, stroke, channel);
                }
            }
        }
        for (std::vector<RoutedEvent>& channelStrokes : strokes_) {
            holdStrokesToRing(channelStrokes, report_.framesPerTick, report_);
            for (const RoutedEvent& stroke : channelStrokes) {
                endTick_ = std::max(endTick_, stroke.tick);
                roles_[std::size_t(stroke.role)].push_back(stroke);
            }
        }
    }

    // Each role's track, once every track is routed.
    std::vector<std::vector<NoteEvent>> roleTracks() {
        std::vector<std::vector<NoteEvent>> tracks(kRoleCount);
        for (int role = 0; role < kRoleCount; ++role) {
            tracks[std::size_t(role)] =
                buildRoleTrack(roles_[std::size_t(role)], endTick_, report_);
        }
        return tracks;
    }

private:
    // A channel's controllers within its track, and the note-offs its
    // sustain pedal holds.
    struct Channel {
        int32_t source = -1;  // in the report's sources; -1: no note-on in this track
        bool pedalDown = false;
        uint8_t volume = kDefaultVolume;
        uint8_t expression = kDefaultExpression;
        std::vector<std::pair<RoutedEvent, bool>> heldOffs;  // and whether a stroke
    };

    void followController(const MidiEvent& event, int64_t order) {
        Channel& channel = channels_[event.channel()];
        if (event.data1 == kVolumeController) {
            channel.volume = event.data2;
        }
        if (event.data1 == kExpressionController) {
            channel.expression = event.data2;
        }
        if (event.data1 == kSustainPedalController) {
            const bool down = event.data2 >= kPedalDownFrom;
            if (channel.pedalDown && !down) {
                const uint32_t tick = time_.songTick(event.tick, event.fileOffset);
                for (auto& [routed, stroke] : channel.heldOffs) {
                    routed.tick = tick;
                    routed.order = order;
                    deliver(routed, stroke, event.channel());
                }
                channel.heldOffs.clear();
            }
            channel.pedalDown = down;
        }
    }

    void routeNote(const MidiEvent& event, int64_t order) {
        const bool on = event.startsNote();
        Channel& channel = channels_[event.channel()];
        if (channel.source < 0) {
            ++report_.orphanNoteOffs;  // a channel without a single note-on
            return;
        }
        Source& source = report_.sources[std::size_t(channel.source)];
        int role = source.role;
        int note = event.data1;
        std::optional<DrumStroke> stroke;
        if (event.channel() == kDrumChannel) {
            stroke = gmPercussionKey(event.data1);
            if (source.reason == RouteReason::kDrumNumbers) {
                if (const std::optional<int> keyRole = drumRoles_[event.data1]) {
                    stroke = DrumStroke{*keyRole, stroke ? stroke->note : kRecordingNote};
                }
                role = stroke ? stroke->role : kNoRole;
            }
        }
        if (role == kNoRole) {
            if (on) {
                ++source.notesNowhere;
                if (event.channel() == kDrumChannel) {
                    ++source.keysNowhere[event.data1];
                }
            }
            return;
        }
        if (stroke && isDrumRole(role)) {
            note = stroke->note;
        }
        if (soundsOctaveUp(role)) {
            note -= kOctave;
        }
        note += options_.transposeSemitones[std::size_t(role)];
        if (note < 0 || note > 127) {
            if (on) {
                ++report_.notesOutOfRange;
            }
            return;
        }
        uint8_t velocity = event.data2;
        if (on) {
            ++report_.notesPerRole[std::size_t(role)];
            velocity = scaledVelocity(velocity, channel.volume, channel.expression, loudestVolume_);
            if (velocity != event.data2) {
                ++report_.velocitiesScaled;
            }
        }
        const RoutedEvent routed{time_.songTick(event.tick, event.fileOffset),
                                 track_,
                                 order,
                                 on,
                                 uint8_t(note),
                                 velocity,
                                 role,
                                 uint32_t(channel.source),
                                 event.data1};
        // Strokes routed by key or by --map ring as drums; a track named
        // after a role keeps the lengths it was written with.
        const bool ringing =
            stroke && isDrumRole(role) &&
            (source.reason == RouteReason::kDrumNumbers || source.reason == RouteReason::kMap);
        if (on) {
            // Struck again under the pedal: the held note ends first.
            auto& held = channel.heldOffs;
            for (auto it = held.begin(); it != held.end(); ++it) {
                if (it->first.fileNote == event.data1) {
                    it->first.tick = routed.tick;
                    it->first.order = order - 1;
                    deliver(it->first, it->second, event.channel());
                    held.erase(it);
                    break;
                }
            }
        } else if (channel.pedalDown) {
            ++report_.noteOffsHeldByPedal;
            channel.heldOffs.emplace_back(routed, ringing);
            return;
        }
        deliver(routed, ringing, event.channel());
    }

    // Drum strokes wait for the end of the track to be held to ring, per
    // channel; every other event goes to its role at once.
    void deliver(const RoutedEvent& routed, bool stroke, uint8_t channel) {
        if (stroke) {
            strokes_[channel].push_back(routed);
        } else {
            roles_[std::size_t(routed.role)].push_back(routed);
        }
    }

    const TimeMap& time_;
    const ImportOptions& options_;
    ImportReport& report_;
    std::array<std::optional<int>, 128> drumRoles_;  // --map-drum, by key
    uint8_t loudestVolume_ = 1;                      // of the file's channels, at least 1
    std::array<std::vector<RoutedEvent>, kRoleCount> roles_;
    uint32_t endTick_ = 0;  // of the last event of any role
    // The first source of the next track: the sources are in track order,
    // channels ascending.
    std::size_t firstSource_ = 0;

    // Of the track being routed.
    uint32_t track_ = 0;
    std::array<Channel, kChannelCount> channels_;
    std::array<std::vector<RoutedEvent>, kChannelCount> strokes_;  // per channel, to ring
};

}  // namespace

ImportedSong importMidi(const MidiFile& file, const ImportOptions& options) {
    ImportedSong result;
    ImportReport& report = result.report;
    report.format = file.format;
    report.ticksPerQuarter = file.ticksPerQuarter;
    collectSources(file, report);
    checkOverrides(options.maps, options.drumMaps, report);
    routeSources(options.maps, report);
    const TimeMap time(file, looksExported(file));
    report.tempoGiven = time.tempoGiven();
    report.firstMicroseconds = time.firstMicroseconds();
    report.slowestMicroseconds = time.slowestMicroseconds();
    report.fastestMicroseconds = time.fastestMicroseconds();
    report.tempoChanges = time.tempoChanges();
    report.tempoBpm = time.songTempoBpm();
    report.framesPerTick = time.framesPerTick();
    report.ticksKept = time.ticksKept();

    NoteRouter router(time, options, report);
    for (uint32_t track = 0; track < file.tracks.size(); ++track) {
        router.routeTrack(track, file.tracks[track]);
    }
    result.song.tempo = report.tempoBpm;
    result.song.tracks = router.roleTracks();
    return result;
}

ImportedSong importMidiBytes(std::span<const uint8_t> bytes, const ImportOptions& options) {
    return importMidi(readMidiFile(bytes), options);
}

}  // namespace Orv::Midi
