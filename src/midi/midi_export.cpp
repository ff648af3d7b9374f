/*
 * Turns a song's per-role note lists into Standard MIDI File bytes through MidiWriter, and
 * recognizes files with that layout. exportMidi writes a tempo track, then calls writeRole once
 * per role index in order, giving it an empty list when the song has fewer tracks, so the file
 * always holds kRoleCount plus one tracks. Both add to one ExportReport, which exportSummary turns
 * into a line.
 */
#include "midi/midi_export.h"

#include "midi/midi_file.h"
#include "midi/midi_time.h"
#include "midi/roles.h"

namespace Orv::Midi {

namespace {

constexpr uint8_t kNoteOffVelocity = 64;  // "no particular velocity"
constexpr int kOctave = 12;

// Writes one role's track: its name, a program for melodic roles, then each note event on the
// role's channel and pitch; other event types are counted and dropped.
void writeRole(MidiWriter& writer, int role, const std::vector<NoteEvent>& events,
               ExportReport& report) {
    writer.startTrack();
    writer.trackName(0, roleName(role));
    const uint8_t channel = channelOf(role);
    if (isMelodicRole(role)) {
        writer.programChange(0, channel, programOf(role));
    }
    for (const NoteEvent& event : events) {
        if (event.type != NoteEvent::kNoteOn && event.type != NoteEvent::kNoteOff) {
            ++report.eventsWithoutAction;  // their time is kept by the events around them
            continue;
        }
        const bool on = event.type == NoteEvent::kNoteOn;
        uint8_t outChannel = channel;
        int note = event.note;
        // A drum note with a drum number goes to channel 10 under that number; a drum note without
        // one keeps its channel and pitch and is counted at its note-on only; one-cycle roles move
        // up an octave, so 120 becomes 132.
        if (const auto drum = isDrumRole(role) ? drumNumberOf(role, event.note) : std::nullopt) {
            outChannel = kDrumChannel;
            note = *drum;
        } else if (isDrumRole(role)) {
            report.drumNotesWithoutKey += on ? 1u : 0u;
        } else if (soundsOctaveUp(role)) {
            note += kOctave;
        }
        // A note-off above 127 is dropped uncounted, because its note-on was already dropped and
        // counted; the 132 above ends here.
        if (note > 127) {
            if (on) {
                ++report.notesOutOfRange;
            }
            continue;
        }
        if (on) {
            ++report.notes;
            uint8_t velocity = event.velocity;
            // A velocity of 0 would read back as a note-off, so it becomes 1; 200 becomes 127.
            if (velocity == 0 || velocity > 127) {
                ++report.velocitiesChanged;
                velocity = velocity == 0 ? 1 : 127;
            }
            writer.channelMessage(event.tick, uint8_t(kNoteOn | outChannel), uint8_t(note),
                                  velocity);
        } else {
            writer.channelMessage(event.tick, uint8_t(kNoteOff | outChannel), uint8_t(note),
                                  kNoteOffVelocity);
        }
    }
}

}  // namespace

std::vector<uint8_t> exportMidi(const Song& song, ExportReport& report) {
    MidiWriter writer(kTicksPerBeat);
    writer.startTrack();
    // The tempo the song's whole-frame ticks really play, so that any player
    // keeps each note at the render's time to the end; the whole tempo goes
    // along in a tag for the import, since the played one does not name it.
    writer.tempo(0, playedMicrosecondsPerQuarterOf(song.tempo));
    // Tag: the id, three letters, then the tempo's low 16 bits high byte first, so 170 gives 0x00
    // 0xAA.
    const uint8_t tag[] = {kTempoTagId,        'O', 'r', 'v', uint8_t(song.tempo >> 8),
                           uint8_t(song.tempo)};
    writer.meta(0, kMetaSequencerSpecific, tag);
    for (int role = 0; role < kRoleCount; ++role) {
        // Missing roles still get a named track, with no notes.
        static const std::vector<NoteEvent> kNone;
        writeRole(writer, role,
                  std::size_t(role) < song.tracks.size() ? song.tracks[std::size_t(role)] : kNone,
                  report);
    }
    for (std::size_t track = kRoleCount; track < song.tracks.size(); ++track) {
        ++report.tracksLeftOut;
        for (const NoteEvent& event : song.tracks[track]) {
            if (event.type == NoteEvent::kNoteOn) {
                ++report.noteOnsLeftOut;
            }
        }
    }
    return writer.finish();
}

bool looksExported(const MidiFile& file) {
    if (file.format != 1 || file.tracks.size() != std::size_t(kRoleCount) + 1) {
        return false;
    }
    for (std::size_t track = 0; track < file.tracks.size(); ++track) {
        std::string_view name;
        for (const MidiEvent& event : file.tracks[track]) {
            if (event.isMeta(kMetaTrackName)) {
                name = file.payload(event);
                break;
            }
        }
        // Track 0 passes only with no non-empty name; every later track's first name must equal
        // the role name at its index minus one.
        if (name != (track == 0 ? std::string_view() : roleName(int(track) - 1))) {
            return false;
        }
    }
    return true;
}

std::string exportSummary(const ExportReport& report, uint32_t tempoBpm) {
    std::string line = std::to_string(report.notes) + " notes in " + std::to_string(kRoleCount) +
                       " tracks, tempo " + std::to_string(tempoBpm);
    const auto count = [&line](uint32_t value, const std::string& what) {
        if (value > 0) {
            line += "; " + std::to_string(value) + " " + what;
        }
    };
    if (report.tracksLeftOut > 0) {
        line += "; " + std::to_string(report.tracksLeftOut) +
                " tracks beyond the eleven roles left out (" +
                std::to_string(report.noteOnsLeftOut) + " notes no instrument plays)";
    }
    count(report.eventsWithoutAction, "events without action left out");
    count(report.notesOutOfRange, "notes above 127 left out");
    count(report.velocitiesChanged, "velocities of 0 or above 127 written as 1 or 127");
    count(report.drumNotesWithoutKey,
          "drum notes no General MIDI key plays written on their drum's own channel");
    return line;
}

}  // namespace Orv::Midi
