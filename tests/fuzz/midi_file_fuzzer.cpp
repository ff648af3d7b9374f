// libFuzzer target for MIDI files from outside: every byte string is read
// as a MIDI file and imported with the default mapping. Any input must give
// a song or the format error, never a crash, a read out of bounds, an
// unbounded allocation or an error whose offset lies outside the input; an
// imported song must encode as a stream and come back the same through
// export and import. The same file imported on the General MIDI set-up's
// sixteen tracks must give a song of those tracks at the same tempo.

#include <cstddef>
#include <cstdint>
#include <span>

#include "midi/midi_export.h"
#include "midi/midi_import.h"
#include "midi/midi_map.h"
#include "song/song_setup.h"

namespace {

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    Orv::Midi::ImportedSong imported;
    try {
        imported = Orv::Midi::importMidiBytes(bytes);
    } catch (const Orv::Midi::MidiFormatError& error) {
        require(error.offset() <= bytes.size());
        return 0;
    }
    const Orv::Song& song = imported.song;
    require(song.tracks.size() == size_t(Orv::Midi::kRoleCount));
    require(song.tempo >= Orv::kMinTempo && song.tempo <= Orv::kMaxTempo);
    const std::vector<uint8_t> stream =
        Orv::encodeSong(song);  // throws, and so fails, on an unreachable tick
    require(Orv::decodeSong(stream).byteLength == stream.size());

    Orv::Midi::ExportReport report;
    const std::vector<uint8_t> midi = Orv::Midi::exportMidi(song, report);
    require(report.notes == imported.report.notesImported());
    require(Orv::encodeSong(Orv::Midi::importMidiBytes(midi).song) == stream);

    Orv::Midi::ImportOptions generalMidi;
    generalMidi.midiMap = Orv::Midi::findBuiltInMidiMap(Orv::kGeneralMidiSetUpName);
    const Orv::Midi::ImportedSong onGm = Orv::Midi::importMidiBytes(bytes, generalMidi);
    require(onGm.song.tracks.size() == size_t(generalMidi.midiMap->roleCount()));
    require(onGm.song.tempo == song.tempo);
    require(Orv::decodeSong(Orv::encodeSong(onGm.song)).byteLength > 0);
    return 0;
}
