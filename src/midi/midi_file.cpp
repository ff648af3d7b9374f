/*
 * Reads and writes Standard MIDI Files. readMidiFile turns away RIFF forms, checks the header,
 * then reads each MTrk chunk with readTrack through a ChunkReader bounded to the chunk, skipping
 * other chunk types, and keeps a copy of the bytes so events can point into it for their payloads.
 * MidiWriter gathers one byte vector per track, each event's delta taken from the last tick
 * written; finish closes the open track and puts the header before all track chunks. The two sides
 * share appendNumber's and dataBytesOf's rules, so written files read back the same way.
 */
#include "midi/midi_file.h"

#include <algorithm>
#include <cstdio>

namespace Orv::Midi {

namespace {

constexpr std::size_t kChunkHeaderBytes = 8;  // type and length
constexpr std::size_t kHeaderDataBytes = 6;   // format, track count, division
constexpr int kMaxNumberBytes = 4;            // of a variable-length number

// Formats a byte for error messages, as 0x07 for 7.
std::string hexByte(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Reads big-endian numbers and variable-length numbers inside [offset, end),
// never past end.
class ChunkReader {
public:
    // The reader sees only [offset, end); every read checks the bytes left first and throws
    // MidiFormatError naming `where` on a short read, so a bad length cannot read past the chunk.
    ChunkReader(std::span<const uint8_t> bytes, std::size_t offset, std::size_t end,
                const char* where)
        : bytes_(bytes), offset_(offset), end_(end), where_(where) {}

    std::size_t offset() const { return offset_; }
    bool atEnd() const { return offset_ >= end_; }
    // Valid while offset does not exceed end, which every read keeps through need.
    std::size_t remaining() const { return end_ - offset_; }

    uint8_t peek() const {
        need(1, "an event");
        return bytes_[offset_];
    }
    uint8_t u8(const char* what) {
        need(1, what);
        return bytes_[offset_++];
    }
    uint32_t u16(const char* what) {
        need(2, what);
        const uint32_t value = uint32_t(bytes_[offset_]) << 8 | bytes_[offset_ + 1];
        offset_ += 2;
        return value;
    }
    uint32_t u32(const char* what) {
        need(4, what);
        const uint32_t value = uint32_t(bytes_[offset_]) << 24 |
                               uint32_t(bytes_[offset_ + 1]) << 16 |
                               uint32_t(bytes_[offset_ + 2]) << 8 | bytes_[offset_ + 3];
        offset_ += 4;
        return value;
    }
    // Data bytes of channel messages must be below 0x80; a set top bit means a status byte where
    // data should be, reported at the byte's own offset.
    uint8_t dataByte() {
        const std::size_t at = offset_;
        const uint8_t value = u8("an event's data");
        if (value >= 0x80) {
            throw MidiFormatError(at, "data byte " + hexByte(value) + " has its top bit set");
        }
        return value;
    }

    // Up to four bytes of seven bits each, the last without its top bit.
    uint32_t number(const char* what) {
        // The error points at the number's first byte, not where reading stopped.
        const std::size_t start = offset_;
        uint32_t value = 0;
        for (int i = 0; i < kMaxNumberBytes; ++i) {
            if (atEnd()) {
                throw MidiFormatError(start, std::string(where_) + " ends inside the " + what);
            }
            const uint8_t byte = bytes_[offset_++];
            // Bytes 0x81 0x00 give 1 << 7 | 0 = 128; a fifth byte would be needed past 0x0FFFFFFF,
            // and that is refused.
            value = value << 7 | (byte & 0x7F);
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        throw MidiFormatError(start, std::string("the ") + what +
                                         " is a variable-length number longer than four bytes");
    }

    void skip(std::size_t count, const char* what) {
        need(count, what);
        offset_ += count;
    }

private:
    void need(std::size_t count, const char* what) const {
        if (remaining() < count) {
            throw MidiFormatError(offset_, std::string(where_) + " ends inside " + what);
        }
    }

    std::span<const uint8_t> bytes_;
    std::size_t offset_;
    std::size_t end_;
    const char* where_;
};

// Seven bits a byte, most significant first, every byte but the last with
// its top bit set. `value` is below 2^28.
void appendNumber(std::vector<uint8_t>& out, uint32_t value) {
    // Groups are gathered least significant first and written in reverse, so 200 gives groups
    // 0x48, 0x01 and the bytes 0x81 0x48; the loop stops at four groups, so bits above 2^28 are
    // lost.
    uint8_t groups[kMaxNumberBytes];
    int count = 0;
    do {
        groups[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0 && count < kMaxNumberBytes);
    while (count > 1) {
        out.push_back(uint8_t(groups[--count] | 0x80));
    }
    out.push_back(groups[0]);
}

// Number of data bytes that follow a channel status.
int dataBytesOf(uint8_t status) {
    // Program change and channel pressure carry one data byte; every other channel kind carries
    // two.
    const uint8_t kind = status & 0xF0;
    return kind == kProgramChange || kind == kChannelPressure ? 1 : 2;
}

// Decodes one track chunk's bytes into events with absolute ticks, from the delta times summed in
// a 64-bit counter.
std::vector<MidiEvent> readTrack(std::span<const uint8_t> bytes, std::size_t start,
                                 std::size_t end) {
    ChunkReader reader(bytes, start, end, "the track");
    std::vector<MidiEvent> events;
    uint64_t tick = 0;
    uint8_t runningStatus = 0;
    while (!reader.atEnd()) {
        tick += reader.number("event's delta time");
        MidiEvent event{};
        event.tick = tick;
        // Offsets fit 32 bits because readMidiFile refuses files of 4 GiB or more.
        event.fileOffset = uint32_t(reader.offset());
        const uint8_t first = reader.peek();
        // A data byte where a status should be repeats the last channel status; meta and system
        // exclusive events leave that status as it was, so channel data after a meta event still
        // reuses it.
        if (first < 0x80) {
            // Running status: the data bytes of another message of the last status.
            if (runningStatus == 0) {
                throw MidiFormatError(reader.offset(), "running status (data byte " +
                                                           hexByte(first) +
                                                           ") before any status byte");
            }
            // The byte is left unread here: dataByte reads it as the first data byte below.
            event.status = runningStatus;
        } else {
            event.status = reader.u8("an event");
        }

        if (event.isChannelMessage()) {
            // Only channel messages set the running status.
            runningStatus = event.status;
            event.data1 = reader.dataByte();
            if (dataBytesOf(event.status) == 2) {
                event.data2 = reader.dataByte();
            }
        } else if (event.status == kMeta) {
            // The payload is not copied: its offset and length point into the file's bytes, which
            // MidiFile keeps for payload().
            event.data1 = reader.u8("a meta event's type");
            const uint32_t length = reader.number("meta event's length");
            event.payloadOffset = uint32_t(reader.offset());
            event.payloadLength = length;
            reader.skip(length, "a meta event's data");
        } else if (event.status == kSystemExclusive || event.status == kSystemExclusiveContinued) {
            const uint32_t length = reader.number("system exclusive message's length");
            event.payloadOffset = uint32_t(reader.offset());
            event.payloadLength = length;
            reader.skip(length, "a system exclusive message");
        } else {
            // What is left is 0xF1 to 0xFE, system messages that have no place in a file.
            throw MidiFormatError(event.fileOffset, "status byte " + hexByte(event.status) +
                                                        " cannot stand in a MIDI file");
        }
        events.push_back(event);
        if (event.isMeta(kMetaEndOfTrack)) {
            break;  // anything after the end of the track is not part of it
        }
    }
    return events;
}

}  // namespace

// The offset goes into the message text too, so what() alone tells where the file went wrong.
MidiFormatError::MidiFormatError(std::size_t offset, const std::string& reason)
    : std::runtime_error(reason + " (at byte " + std::to_string(offset) + ")"), offset_(offset) {}

bool looksLikeMidiFile(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 'M' && bytes[1] == 'T' && bytes[2] == 'h' &&
           bytes[3] == 'd';
}

bool isRiffMidiFile(std::span<const uint8_t> bytes) {
    // Compares a four-letter id at an offset, false when the bytes end first.
    const auto at = [&bytes](std::size_t offset, std::string_view id) {
        return bytes.size() >= offset + 4 &&
               std::equal(id.begin(), id.end(), bytes.begin() + std::ptrdiff_t(offset));
    };
    return at(0, "RIFF") && at(8, "RMID");
}

MidiFile readMidiFile(std::span<const uint8_t> bytes) {
    // RIFF files are always refused; the chunk walk only finds where the data chunk starts, so the
    // message can tell the user.
    if (isRiffMidiFile(bytes)) {
        // The Standard MIDI File is the "data" chunk of the RIFF form.
        std::string where;
        for (std::size_t chunk = 12; chunk + 8 <= bytes.size();) {
            // RIFF lengths are little-endian, unlike the MIDI chunks, and chunks are padded to an
            // even length, so a 5-byte chunk moves the walk by 8 + 5 + 1.
            const uint32_t length = uint32_t(bytes[chunk + 4]) | uint32_t(bytes[chunk + 5]) << 8 |
                                    uint32_t(bytes[chunk + 6]) << 16 |
                                    uint32_t(bytes[chunk + 7]) << 24;
            if (std::string_view(reinterpret_cast<const char*>(bytes.data() + chunk), 4) ==
                "data") {
                where = ", which starts at byte " + std::to_string(chunk + 8);
                break;
            }
            chunk += 8 + std::size_t(length) + (length & 1);
        }
        throw MidiFormatError(0,
                              "a RIFF MIDI file (RMID), not a Standard MIDI File: save it as "
                              "a .mid file, or keep only the Standard MIDI File in its "
                              "\"data\" chunk" +
                                  where);
    }
    if (!looksLikeMidiFile(bytes)) {
        throw MidiFormatError(0, "not a MIDI file: it does not start with \"MThd\"");
    }
    // Keeps every offset below 2^32, so the uint32_t offsets stored in events and tracks cannot
    // wrap.
    if (bytes.size() > UINT32_MAX) {
        throw MidiFormatError(UINT32_MAX, "the file is longer than 4 GiB");
    }
    MidiFile file;
    ChunkReader header(bytes, 4, bytes.size(), "the file");
    const std::size_t lengthOffset = header.offset();
    const uint32_t headerLength = header.u32("the header's length");
    // A longer header is allowed; the bytes past the six it reads are skipped, since the tracks
    // start at 8 plus the header length.
    if (headerLength < kHeaderDataBytes || headerLength > header.remaining()) {
        throw MidiFormatError(lengthOffset,
                              "header length " + std::to_string(headerLength) + " is not between " +
                                  std::to_string(kHeaderDataBytes) + " and the " +
                                  std::to_string(header.remaining()) + " bytes that follow");
    }
    const std::size_t formatOffset = header.offset();
    const uint32_t format = header.u16("the header");
    const uint32_t trackCount = header.u16("the header");
    const std::size_t divisionOffset = header.offset();
    const uint32_t division = header.u16("the header");
    if (format == 2) {
        throw MidiFormatError(formatOffset,
                              "format 2 (independent patterns) is not supported; "
                              "save the song as format 0 or 1");
    }
    if (format > 2) {
        throw MidiFormatError(formatOffset,
                              "format " + std::to_string(format) + " is not a MIDI file format");
    }
    // The track count sits two bytes after the format, hence the +2 in the offset.
    if (format == 0 && trackCount != 1) {
        throw MidiFormatError(formatOffset + 2,
                              "a format 0 file has one track, not " + std::to_string(trackCount));
    }
    // A set top bit means SMPTE time: the upper byte is a negative frame rate, 0xE7 read as int8_t
    // being -25, so 25 frames per second.
    if (division & 0x8000) {
        const int framesPerSecond = -int(int8_t(division >> 8));
        throw MidiFormatError(divisionOffset,
                              "the file counts time in SMPTE frames (" +
                                  std::to_string(framesPerSecond) + " per second, " +
                                  std::to_string(division & 0xFF) +
                                  " ticks each); save it with ticks per quarter note");
    }
    if (division == 0) {
        throw MidiFormatError(divisionOffset, "the division is 0 ticks per quarter note");
    }
    file.format = uint16_t(format);
    file.ticksPerQuarter = uint16_t(division);

    std::size_t offset = 8 + std::size_t(headerLength);
    // Every track takes at least a chunk header: a count the bytes cannot
    // hold is refused before anything is allocated for it.
    if (trackCount > (bytes.size() - offset) / kChunkHeaderBytes) {
        throw MidiFormatError(formatOffset + 2,
                              "the header announces " + std::to_string(trackCount) +
                                  " tracks, more than the file's " + std::to_string(bytes.size()) +
                                  " bytes can hold");
    }
    // Chunks of other types do not count toward the track count, so the loop goes on until that
    // many MTrk chunks are read or the bytes run out.
    while (file.tracks.size() < trackCount) {
        ChunkReader chunk(bytes, offset, bytes.size(), "the file");
        if (chunk.remaining() < kChunkHeaderBytes) {
            throw MidiFormatError(offset, "the file ends after " +
                                              std::to_string(file.tracks.size()) + " of " +
                                              std::to_string(trackCount) + " tracks");
        }
        const bool isTrack = bytes[offset] == 'M' && bytes[offset + 1] == 'T' &&
                             bytes[offset + 2] == 'r' && bytes[offset + 3] == 'k';
        chunk.skip(4, "a chunk's type");
        const uint32_t length = chunk.u32("a chunk's length");
        if (length > chunk.remaining()) {
            throw MidiFormatError(offset + 4,
                                  "chunk length " + std::to_string(length) +
                                      " runs past the end: " + std::to_string(chunk.remaining()) +
                                      " bytes follow");
        }
        // The track's reader stops at the chunk's end, so a track cannot read into the next chunk.
        const std::size_t dataStart = offset + kChunkHeaderBytes;
        if (isTrack) {
            file.trackOffsets.push_back(uint32_t(offset));
            file.tracks.push_back(readTrack(bytes, dataStart, dataStart + length));
        } else {
            ++file.unknownChunks;
        }
        offset = dataStart + length;
    }
    // The file keeps its own copy of the bytes, because event payload offsets index into it after
    // the input span is gone.
    file.bytes.assign(bytes.begin(), bytes.end());
    return file;
}

MidiWriter::MidiWriter(uint16_t division) : ticksPerQuarter(division) {}

// Opening a track closes the one before it with its end-of-track event; each track's ticks start
// again from 0.
void MidiWriter::startTrack() {
    if (!trackBytes.empty()) {
        endTrack();
    }
    trackBytes.emplace_back();
    lastTick = 0;
}

void MidiWriter::delta(uint64_t tick) {
    constexpr uint32_t kMaxDelta = 0x0FFFFFFF;  // four bytes of seven bits
    // Both checks are errors in the calling code, not in a file, so they throw logic_error rather
    // than MidiFormatError.
    if (trackBytes.empty()) {
        throw std::logic_error("MIDI event written before the first track");
    }
    if (tick < lastTick) {
        throw std::logic_error("MIDI event at tick " + std::to_string(tick) + " after tick " +
                               std::to_string(lastTick));
    }
    std::vector<uint8_t>& out = trackBytes.back();
    // A longer gap is bridged with empty text events, which readers skip.
    while (tick - lastTick > kMaxDelta) {
        appendNumber(out, kMaxDelta);
        out.push_back(kMeta);
        out.push_back(kMetaText);
        out.push_back(0);
        lastTick += kMaxDelta;
    }
    appendNumber(out, uint32_t(tick - lastTick));
    lastTick = tick;
}

void MidiWriter::channelMessage(uint64_t tick, uint8_t status, uint8_t data1, uint8_t data2) {
    // Status must be 0x80 to 0xEF and both data bytes below 0x80; data2 is checked even for kinds
    // that do not write it.
    if (status < 0x80 || status >= kSystemExclusive || data1 >= 0x80 || data2 >= 0x80) {
        throw std::logic_error("not a channel message: status " + hexByte(status));
    }
    delta(tick);
    std::vector<uint8_t>& out = trackBytes.back();
    out.push_back(status);
    out.push_back(data1);
    if (dataBytesOf(status) == 2) {
        out.push_back(data2);
    }
}

void MidiWriter::programChange(uint64_t tick, uint8_t channel, uint8_t program) {
    // The channel is ORed into the low nibble unchecked; a value above 15 changes the status kind.
    channelMessage(tick, uint8_t(kProgramChange | channel), program, 0);
}

void MidiWriter::meta(uint64_t tick, uint8_t type, std::span<const uint8_t> data) {
    // The length must fit a four-byte variable-length number, and the type must be a data byte.
    if (data.size() > 0x0FFFFFFF || type >= 0x80) {
        throw std::logic_error("meta event too long or of a bad type");
    }
    delta(tick);
    std::vector<uint8_t>& out = trackBytes.back();
    out.push_back(kMeta);
    out.push_back(type);
    appendNumber(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

void MidiWriter::trackName(uint64_t tick, std::string_view name) {
    meta(tick, kMetaTrackName, {reinterpret_cast<const uint8_t*>(name.data()), name.size()});
}

void MidiWriter::tempo(uint64_t tick, uint32_t microsecondsPerQuarter) {
    // Three bytes, high first; bits above 2^24 are dropped.
    const uint8_t data[] = {uint8_t(microsecondsPerQuarter >> 16),
                            uint8_t(microsecondsPerQuarter >> 8), uint8_t(microsecondsPerQuarter)};
    meta(tick, kMetaTempo, data);
}

void MidiWriter::endTrack() {
    // A zero delta, so the end-of-track event stands at the track's last tick.
    delta(lastTick);
    std::vector<uint8_t>& out = trackBytes.back();
    out.push_back(kMeta);
    out.push_back(kMetaEndOfTrack);
    out.push_back(0);
}

std::vector<uint8_t> MidiWriter::finish() {
    // With no track ever started, the file has a header and no tracks.
    if (!trackBytes.empty()) {
        endTrack();
    }
    std::vector<uint8_t> out;
    auto appendBigEndian = [&out](uint32_t value, int byteCount) {
        for (int i = byteCount - 1; i >= 0; --i) {
            out.push_back(uint8_t(value >> (8 * i)));
        }
    };
    for (char c : std::string_view("MThd")) {
        out.push_back(uint8_t(c));
    }
    // Header data is always six bytes: format 1, the track count and the division.
    appendBigEndian(uint32_t(kHeaderDataBytes), 4);
    appendBigEndian(1, 2);
    appendBigEndian(uint32_t(trackBytes.size()), 2);
    appendBigEndian(ticksPerQuarter, 2);
    for (const std::vector<uint8_t>& track : trackBytes) {
        for (char c : std::string_view("MTrk")) {
            out.push_back(uint8_t(c));
        }
        appendBigEndian(uint32_t(track.size()), 4);
        out.insert(out.end(), track.begin(), track.end());
    }
    // Clearing the tracks means a later startTrack begins a new file without writing an
    // end-of-track first.
    trackBytes.clear();
    return out;
}

}  // namespace Orv::Midi
