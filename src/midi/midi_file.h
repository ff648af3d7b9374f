#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Orv::Midi {

// A Standard MIDI File that cannot be read: where and why.
class MidiFormatError : public std::runtime_error {
public:
    MidiFormatError(std::size_t offset, const std::string& reason);
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

// Status bytes and meta types the importer and exporter use.
enum : uint8_t {
    kNoteOff = 0x80,
    kNoteOn = 0x90,
    kPolyPressure = 0xA0,
    kController = 0xB0,
    kProgramChange = 0xC0,
    kChannelPressure = 0xD0,
    kPitchBend = 0xE0,
    kSystemExclusive = 0xF0,
    kSystemExclusiveContinued = 0xF7,
    kMeta = 0xFF,
};
enum : uint8_t {
    kMetaText = 0x01,
    kMetaTrackName = 0x03,
    kMetaEndOfTrack = 0x2F,
    kMetaTempo = 0x51,
    kMetaSequencerSpecific = 0x7F,
};

constexpr uint8_t kChannelCount = 16;
constexpr uint8_t kDrumChannel = 9;  // channel 10 as people count them

// The controllers the import reads, and General MIDI's values for a channel
// until it sets them.
enum : uint8_t {
    kVolumeController = 7,
    kExpressionController = 11,
    kSustainPedalController = 64,
    kAllSoundOffController = 120,
    kAllNotesOffController = 123,
};
constexpr uint8_t kDefaultVolume = 100;
constexpr uint8_t kDefaultExpression = 127;
constexpr uint8_t kPedalDownFrom = 64;  // pedal values 64..127 hold it down

// One event of a track, with its absolute time in the file's ticks.
struct MidiEvent {
    uint64_t tick;
    uint32_t fileOffset;  // where the event's status (or its first data byte) stands
    uint8_t status;       // with the channel in the low nibble for channel messages;
                          // running status is resolved
    uint8_t data1 = 0;    // channel data, or the meta type for meta events
    uint8_t data2 = 0;
    uint32_t payloadOffset = 0;  // meta and system exclusive data: where in the file
    uint32_t payloadLength = 0;

    bool isChannelMessage() const { return status < kSystemExclusive; }
    uint8_t kind() const { return isChannelMessage() ? uint8_t(status & 0xF0) : status; }
    uint8_t channel() const { return uint8_t(status & 0x0F); }
    bool isMeta(uint8_t type) const { return status == kMeta && data1 == type; }
    // A note-on of velocity 0 ends its note, as a note-off does.
    bool startsNote() const { return kind() == kNoteOn && data2 > 0; }
    bool endsNote() const { return kind() == kNoteOff || (kind() == kNoteOn && data2 == 0); }
};

// A whole file: the header's fields and every track's events, in file order.
// Meta texts are read from the file's bytes, which it keeps.
struct MidiFile {
    uint16_t format = 0;
    uint16_t ticksPerQuarter = 0;
    std::vector<std::vector<MidiEvent>> tracks;
    std::vector<uint32_t> trackOffsets;  // where each track's chunk starts
    uint32_t unknownChunks = 0;          // chunks of other types, skipped as the format asks
    std::vector<uint8_t> bytes;

    std::string_view payload(const MidiEvent& event) const {
        return {reinterpret_cast<const char*>(bytes.data()) + event.payloadOffset,
                event.payloadLength};
    }
};

// Reads formats 0 and 1 with a division in ticks per quarter note. Every
// length is checked against the bytes that remain, so hostile input costs
// time and memory in proportion to its size. Throws MidiFormatError for a
// file that is not a MIDI file, is cut short or inconsistent, is of format
// 2, or counts time in SMPTE frames. Bytes after the last track are ignored.
MidiFile readMidiFile(std::span<const uint8_t> bytes);

// True when the bytes start like a MIDI file ("MThd").
bool looksLikeMidiFile(std::span<const uint8_t> bytes);
// True for a RIFF MIDI file ("RIFF", then "RMID"), a Standard MIDI File in
// a RIFF form, which readMidiFile names as such.
bool isRiffMidiFile(std::span<const uint8_t> bytes);

// Writes a format 1 file track by track; each event comes with its absolute
// tick, which must not decrease within a track; a gap beyond the longest
// delta (2^28 - 1 ticks) is bridged with empty text events. Status bytes
// are always written in full (no running status), for the simplest
// readers' sake.
class MidiWriter {
public:
    explicit MidiWriter(uint16_t division);  // ticks per quarter note

    void startTrack();
    void channelMessage(uint64_t tick, uint8_t status, uint8_t data1, uint8_t data2);
    void programChange(uint64_t tick, uint8_t channel, uint8_t program);
    void meta(uint64_t tick, uint8_t type, std::span<const uint8_t> data);
    void trackName(uint64_t tick, std::string_view name);
    void tempo(uint64_t tick, uint32_t microsecondsPerQuarter);

    // Ends the open track (with an end-of-track event at its last tick) and
    // returns the whole file.
    std::vector<uint8_t> finish();

private:
    void delta(uint64_t tick);
    void endTrack();

    uint16_t ticksPerQuarter;
    std::vector<std::vector<uint8_t>> trackBytes;
    uint64_t lastTick = 0;
};

}  // namespace Orv::Midi
