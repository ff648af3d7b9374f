#include "midi/midi_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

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

    std::array<std::optional<int>, 128> drumRoles;  // --map-drum, by key
    for (const DrumMapOverride& map : options.drumMaps) {
        drumRoles[map.key] = map.role;
    }
    const uint8_t loudestVolume = std::max<uint8_t>(report.loudestVolume, 1);

    std::array<std::vector<RoutedEvent>, kRoleCount> roles;
    uint32_t endTick = 0;
    std::size_t firstSource = 0;  // the sources are in track order, channels ascending
    for (uint32_t track = 0; track < file.tracks.size(); ++track) {
        const std::vector<MidiEvent>& events = file.tracks[track];
        // A channel's controllers within its track, and the note-offs its
        // sustain pedal holds.
        struct Channel {
            int32_t source = -1;
            bool pedalDown = false;
            uint8_t volume = kDefaultVolume;
            uint8_t expression = kDefaultExpression;
            std::vector<std::pair<RoutedEvent, bool>> heldOffs;  // and whether a stroke
        };
        std::array<Channel, kChannelCount> channels{};
        while (firstSource < report.sources.size() && report.sources[firstSource].track == track) {
            channels[report.sources[firstSource].channel].source = int32_t(firstSource);
            ++firstSource;
        }
        std::array<std::vector<RoutedEvent>, kChannelCount>
            strokes;  // per channel, to ring as drums
        const auto deliver = [&](const RoutedEvent& routed, bool stroke, uint8_t channel) {
            if (stroke) {
                strokes[channel].push_back(routed);
            } else {
                roles[std::size_t(routed.role)].push_back(routed);
            }
        };
        for (std::size_t index = 0; index < events.size(); ++index) {
            const MidiEvent& event = events[index];
            const int64_t order = int64_t(index) * 2;
            if (event.kind() == kController) {
                Channel& channel = channels[event.channel()];
                if (event.data1 == kVolumeController) {
                    channel.volume = event.data2;
                }
                if (event.data1 == kExpressionController) {
                    channel.expression = event.data2;
                }
                if (event.data1 == kSustainPedalController) {
                    const bool down = event.data2 >= kPedalDownFrom;
                    if (channel.pedalDown && !down) {
                        const uint32_t tick = time.songTick(event.tick, event.fileOffset);
                        for (auto& [routed, stroke] : channel.heldOffs) {
                            routed.tick = tick;
                            routed.order = order;
                            deliver(routed, stroke, event.channel());
                        }
                        channel.heldOffs.clear();
                    }
                    channel.pedalDown = down;
                }
                continue;
            }
            const bool on = event.startsNote();
            if (!on && !event.endsNote()) {
                continue;
            }
            Channel& channel = channels[event.channel()];
            if (channel.source < 0) {
                ++report.orphanNoteOffs;  // a channel without a single note-on
                continue;
            }
            Source& source = report.sources[std::size_t(channel.source)];
            int role = source.role;
            int note = event.data1;
            std::optional<DrumStroke> stroke;
            if (event.channel() == kDrumChannel) {
                stroke = gmPercussionKey(event.data1);
                if (source.reason == RouteReason::kDrumNumbers) {
                    if (const std::optional<int> keyRole = drumRoles[event.data1]) {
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
                continue;
            }
            if (stroke && isDrumRole(role)) {
                note = stroke->note;
            }
            if (soundsOctaveUp(role)) {
                note -= kOctave;
            }
            note += options.transposeSemitones[std::size_t(role)];
            if (note < 0 || note > 127) {
                if (on) {
                    ++report.notesOutOfRange;
                }
                continue;
            }
            uint8_t velocity = event.data2;
            if (on) {
                ++report.notesPerRole[std::size_t(role)];
                velocity =
                    scaledVelocity(velocity, channel.volume, channel.expression, loudestVolume);
                if (velocity != event.data2) {
                    ++report.velocitiesScaled;
                }
            }
            const RoutedEvent routed{time.songTick(event.tick, event.fileOffset),
                                     track,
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
                ++report.noteOffsHeldByPedal;
                channel.heldOffs.emplace_back(routed, ringing);
                continue;
            }
            deliver(routed, ringing, event.channel());
        }
        if (!events.empty()) {
            const uint32_t lastTick = time.songTick(events.back().tick, events.back().fileOffset);
            endTick = std::max(endTick, lastTick);
            // A pedal still down when the track ends lets go there.
            for (uint8_t channel = 0; channel < kChannelCount; ++channel) {
                for (auto& [routed, stroke] : channels[channel].heldOffs) {
                    routed.tick = lastTick;
                    routed.order = int64_t(events.size()) * 2;
                    deliver(routed, stroke, channel);
                }
            }
        }
        for (std::vector<RoutedEvent>& channelStrokes : strokes) {
            holdStrokesToRing(channelStrokes, report.framesPerTick, report);
            for (const RoutedEvent& stroke : channelStrokes) {
                endTick = std::max(endTick, stroke.tick);
                roles[std::size_t(stroke.role)].push_back(stroke);
            }
        }
    }

    result.song.tempo = report.tempoBpm;
    result.song.tracks.resize(kRoleCount);
    for (int role = 0; role < kRoleCount; ++role) {
        result.song.tracks[std::size_t(role)] =
            buildRoleTrack(roles[std::size_t(role)], endTick, report);
    }
    return result;
}

ImportedSong importMidiBytes(std::span<const uint8_t> bytes, const ImportOptions& options) {
    return importMidi(readMidiFile(bytes), options);
}

}  // namespace Orv::Midi
