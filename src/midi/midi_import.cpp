#include "midi/midi_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "midi/import_sources.h"
#include "midi/midi_export.h"
#include "midi/midi_time.h"
#include "midi/performer.h"
#include "midi/role_tracks.h"

namespace Orv::Midi {

namespace {

constexpr int kOctave = 12;

// One message of a file for the performer, at its place in the file.
struct Action {
    enum Kind : uint8_t { kNote, kController, kEndSource };
    PerformancePosition at;
    Kind kind;
    RoutedNote note;      // kNote
    uint32_t source = 0;  // kController, kEndSource
    uint8_t number = 0;
    uint8_t value = 0;
    uint32_t roles = 0;  // the roles the source plays, for "all sound off"
};

// The walk through a file's events, track by track, that routes each note
// of a routed source to its role, at the song's tick and at the note its
// role plays; then the performer plays every track's messages in the song's
// order (by tick, track and place in the track) into the roles' tracks.
class NoteRouter {
public:
    NoteRouter(const TimeMap& time, const MidiMap& midiMap, const ImportOptions& options,
               ImportReport& report)
        : time_(time), midiMap_(midiMap), options_(options), report_(report) {
        for (const DrumMapOverride& map : options.drumMaps) {
            drumRoles_[map.key] = map.role;
        }
        for (uint32_t source = 0; source < report.sources.size(); ++source) {
            sourcesOfChannel_[report.sources[source].channel].push_back(source);
        }
    }

    // Routes the messages of one track; called for every track, in file order.
    void routeTrack(uint32_t track, const std::vector<MidiEvent>& events) {
        track_ = track;
        sourceOfChannel_.fill(-1);
        std::vector<uint32_t> trackSources;
        while (firstSource_ < report_.sources.size() &&
               report_.sources[firstSource_].track == track) {
            sourceOfChannel_[report_.sources[firstSource_].channel] = int32_t(firstSource_);
            trackSources.push_back(uint32_t(firstSource_));
            ++firstSource_;
        }
        for (std::size_t index = 0; index < events.size(); ++index) {
            const MidiEvent& event = events[index];
            const PerformancePosition at{time_.songTick(event.tick, event.fileOffset), track,
                                         int64_t(index) * 2};
            if (event.kind() == kController) {
                // A controller is the channel's, whichever track carries it
                // (a file may keep its pedal or volume on a track of its
                // own): every source on the channel follows it, as a
                // player of the merged stream does.
                for (const uint32_t source : sourcesOfChannel_[event.channel()]) {
                    Action action{at, Action::kController, {}};
                    action.source = source;
                    action.number = event.data1;
                    action.value = event.data2;
                    action.roles = rolesOf(report_.sources[source]);
                    actions_.push_back(action);
                }
            } else if (event.startsNote() || event.endsNote()) {
                routeNote(event, at);
            }
        }
        if (!events.empty()) {
            const uint32_t lastTick = time_.songTick(events.back().tick, events.back().fileOffset);
            endTick_ = std::max(endTick_, lastTick);
            // A pedal still down when the track ends lets go there.
            for (const uint32_t source : trackSources) {
                Action action{{lastTick, track, int64_t(events.size()) * 2},
                              Action::kEndSource,
                              {}};
                action.source = source;
                actions_.push_back(action);
            }
        }
    }

    // Each role's track, once every track is routed: the performance.
    std::vector<std::vector<NoteEvent>> roleTracks(bool exported) {
        std::stable_sort(actions_.begin(), actions_.end(),
                         [](const Action& a, const Action& b) { return a.at < b.at; });
        RoleTrackWriter writer(report_, midiMap_.roleCount());
        Performer performer(midiMap_, uint32_t(report_.sources.size()), report_.framesPerTick,
                            exported, writer,
                            uint32_t(std::max<std::size_t>(actions_.size(), 1)));
        for (const Action& action : actions_) {
            performer.advanceTo(action.at);
            switch (action.kind) {
                case Action::kNote: performer.note(action.note); break;
                case Action::kController:
                    performer.controller(action.at, action.source, action.number, action.value,
                                         action.roles);
                    break;
                case Action::kEndSource: performer.endSource(action.at, action.source); break;
            }
        }
        performer.finish(std::max<uint64_t>(endTick_, performer.lastTick()));
        const PerformanceCounts& counts = performer.counts();
        report_.velocitiesScaled = counts.velocitiesScaled;
        report_.noteOffsHeldByPedal = counts.noteOffsHeldByPedal;
        report_.strokesHeldToRing = counts.strokesHeldToRing;
        report_.noteOffsHeldToSilence = counts.noteOffsHeldToSilence;
        report_.repeatedNoteOns = counts.repeatedNoteOns;
        report_.orphanNoteOffs += counts.orphanNoteOffs;
        report_.notesHeldAtEnd = counts.notesHeldAtEnd;
        return std::move(writer.tracks);
    }

private:
    // The roles a source plays: its own, or on channel 10 by key the drums.
    uint32_t rolesOf(const Source& source) const {
        if (source.reason == RouteReason::kDrumNumbers) {
            return midiMap_.drumRoleBits();
        }
        return source.role == kNoRole ? 0u : 1u << source.role;
    }

    void routeNote(const MidiEvent& event, const PerformancePosition& at) {
        const bool on = event.startsNote();
        const int32_t sourceIndex = sourceOfChannel_[event.channel()];
        if (sourceIndex < 0) {
            ++report_.orphanNoteOffs;  // a channel without a single note-on
            return;
        }
        Source& source = report_.sources[std::size_t(sourceIndex)];
        int role = source.role;
        int note = event.data1;
        std::optional<DrumStroke> stroke;
        if (event.channel() == kDrumChannel) {
            stroke = midiMap_.percussionKey(event.data1);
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
        if (stroke && midiMap_.isDrumRole(role)) {
            note = stroke->note;
        }
        if (midiMap_.soundsOctaveUp(role)) {
            note -= kOctave;
        }
        note += options_.transposeSemitones[std::size_t(role)];
        if (note < 0 || note > 127) {
            if (on) {
                ++report_.notesOutOfRange;
            }
            return;
        }
        if (on) {
            ++report_.notesPerRole[std::size_t(role)];
        }
        Action action{at, Action::kNote, {}};
        action.note.at = at;
        action.note.source = uint32_t(sourceIndex);
        action.note.key = event.data1;
        action.note.role = role;
        action.note.note = uint8_t(note);
        action.note.velocity = event.data2;
        action.note.on = on;
        // Strokes routed by key or by --map ring as drums; a track named
        // after a role keeps the lengths it was written with.
        action.note.rings =
            stroke && midiMap_.isDrumRole(role) &&
            (source.reason == RouteReason::kDrumNumbers || source.reason == RouteReason::kMap);
        actions_.push_back(action);
    }

    const TimeMap& time_;
    const MidiMap& midiMap_;
    const ImportOptions& options_;
    ImportReport& report_;
    std::array<std::optional<int>, 128> drumRoles_;  // --map-drum, by key
    std::vector<Action> actions_;
    uint32_t endTick_ = 0;  // of the last message of any track
    // The first source of the next track: the sources are in track order,
    // channels ascending.
    std::size_t firstSource_ = 0;

    // Of the track being routed.
    uint32_t track_ = 0;
    std::array<int32_t, kChannelCount> sourceOfChannel_{};
    // Every track's sources on each channel.
    std::array<std::vector<uint32_t>, kChannelCount> sourcesOfChannel_;
};

}  // namespace

ImportedSong importMidi(const MidiFile& file, const ImportOptions& options) {
    const MidiMap& midiMap = options.midiMap != nullptr ? *options.midiMap : songMidiMap();
    ImportedSong result;
    ImportReport& report = result.report;
    for (int role = 0; role < midiMap.roleCount(); ++role) {
        report.roleNames.emplace_back(midiMap.roleName(role));
    }
    report.format = file.format;
    report.ticksPerQuarter = file.ticksPerQuarter;
    collectSources(file, report);
    checkOverrides(options.maps, options.drumMaps, report);
    routeSources(midiMap, options.maps, report);
    const TimeMap time(file, looksExported(file));
    report.tempoGiven = time.tempoGiven();
    report.firstMicroseconds = time.firstMicroseconds();
    report.slowestMicroseconds = time.slowestMicroseconds();
    report.fastestMicroseconds = time.fastestMicroseconds();
    report.tempoChanges = time.tempoChanges();
    report.tempoBpm = time.songTempoBpm();
    report.framesPerTick = time.framesPerTick();
    report.ticksKept = time.ticksKept();

    NoteRouter router(time, midiMap, options, report);
    for (uint32_t track = 0; track < file.tracks.size(); ++track) {
        router.routeTrack(track, file.tracks[track]);
    }
    result.song.tempo = report.tempoBpm;
    // Only the song's own roles bring an exported song back as it was.
    result.song.tracks = router.roleTracks(time.ticksKept() && midiMap.isSongMap());
    return result;
}

ImportedSong importMidiBytes(std::span<const uint8_t> bytes, const ImportOptions& options) {
    return importMidi(readMidiFile(bytes), options);
}

}  // namespace Orv::Midi
