/*
 * Reads and writes the song stream, with every number little-endian. Reader moves a cursor over a
 * byte span and checks the bytes left before each read, throwing SongFormatError with the offset
 * where the short read began. decodeSong reads the header and checks each count against the bytes
 * left before it allocates anything. It then builds each track's events by summing 16-bit deltas
 * into absolute ticks. encodeSong writes the same layout back, turning ticks into deltas, and in
 * both directions only note-ons carry a velocity byte.
 */
#include "engine/song_stream.h"

namespace Orv {

namespace {

constexpr std::size_t kTrackHeaderBytes = 4;
// Type, two delta bytes and note: any event that is not a note-on takes 4 bytes, and a note-on
// takes 5, so 4 is the least an event can cost.
constexpr std::size_t kShortestEventBytes = 4;

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return bytes_.size() - offset_; }

    uint8_t u8(const char* what) {
        need(1, what);
        return bytes_[offset_++];
    }

    uint16_t u16(const char* what) {
        need(2, what);
        // The low byte comes first: bytes 0x34 0x12 give 0x1234.
        const uint16_t value = uint16_t(bytes_[offset_] | (bytes_[offset_ + 1] << 8));
        offset_ += 2;
        return value;
    }

    int32_t i32(const char* what) {
        need(4, what);
        const uint32_t value = uint32_t(bytes_[offset_]) | (uint32_t(bytes_[offset_ + 1]) << 8) |
                               (uint32_t(bytes_[offset_ + 2]) << 16) |
                               (uint32_t(bytes_[offset_ + 3]) << 24);
        offset_ += 4;
        // The bytes are assembled as unsigned so that the shift into bit 31 is defined, then
        // reinterpreted so that callers can reject negative counts.
        return static_cast<int32_t>(value);
    }

private:
    void need(std::size_t count, const char* what) const {
        if (remaining() < count) {
            throw SongFormatError(offset_, std::string("stream ends inside the ") + what);
        }
    }

    std::span<const uint8_t> bytes_;
    std::size_t offset_ = 0;
};

}  // namespace

SongFormatError::SongFormatError(std::size_t offset, const std::string& reason)
    : std::runtime_error(reason + " (at byte " + std::to_string(offset) + ")"), offset_(offset) {}

Song decodeSong(std::span<const uint8_t> bytes, uint32_t maxTracks) {
    Reader reader(bytes);
    Song song;

    const int32_t trackCount = reader.i32("track count");
    const int32_t tempo = reader.i32("tempo");
    // Every track block takes at least its 4-byte count, which bounds what a
    // hostile count can make us allocate.
    if (trackCount < 0 || std::size_t(trackCount) > reader.remaining() / kTrackHeaderBytes) {
        throw SongFormatError(0, "track count " + std::to_string(trackCount) +
                                     " does not fit the stream's " + std::to_string(bytes.size()) +
                                     " bytes");
    }
    // The tempo check comes before the maxTracks check; offset 4 is where the tempo field starts.
    if (tempo < int32_t(kMinTempo) || tempo > int32_t(kMaxTempo)) {
        throw SongFormatError(4, "tempo " + std::to_string(tempo) + " is outside " +
                                     std::to_string(kMinTempo) + ".." + std::to_string(kMaxTempo) +
                                     " beats per minute");
    }
    if (uint32_t(trackCount) > maxTracks) {
        throw SongFormatError(0, "track count " + std::to_string(trackCount) +
                                     " is more than the " + std::to_string(maxTracks) +
                                     " a song may have");
    }
    song.tempo = uint32_t(tempo);
    song.tracks.resize(std::size_t(trackCount));

    for (auto& events : song.tracks) {
        const std::size_t countOffset = reader.offset();
        const int32_t eventCount = reader.i32("event count");
        // With 10 bytes left, at most 10 / 4 = 2 events can fit, so a count of 3 throws before
        // reserve allocates anything.
        if (eventCount < 0 || std::size_t(eventCount) > reader.remaining() / kShortestEventBytes) {
            throw SongFormatError(countOffset, "event count " + std::to_string(eventCount) +
                                                   " does not fit the bytes that remain");
        }
        events.reserve(std::size_t(eventCount));
        // The running tick is 64-bit so it can be compared with UINT32_MAX before it is narrowed;
        // each delta adds at most 65,535, so the sum itself cannot wrap.
        uint64_t tick = 0;
        for (int32_t i = 0; i < eventCount; ++i) {
            NoteEvent event{};
            const std::size_t eventOffset = reader.offset();
            event.type = reader.u8("event type");
            tick += reader.u16("event delta");
            if (tick > UINT32_MAX) {
                throw SongFormatError(eventOffset, "event tick passes the 32-bit tick range");
            }
            event.tick = uint32_t(tick);
            event.note = reader.u8("event note");
            // Other types have no velocity byte; their velocity stays 0 from the value-initialised
            // event.
            if (event.type == NoteEvent::kNoteOn) {
                event.velocity = reader.u8("event velocity");
            }
            events.push_back(event);
        }
    }
    // Only the bytes actually consumed are counted, so trailing bytes are left out.
    song.byteLength = reader.offset();
    return song;
}

std::vector<uint8_t> encodeSong(const Song& song) {
    constexpr std::size_t kMaxCount = std::size_t(INT32_MAX);
    std::vector<uint8_t> bytes;
    auto appendLittleEndian = [&bytes](uint32_t value, int byteCount) {
        for (int i = 0; i < byteCount; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    if (song.tracks.size() > kMaxCount) {
        throw std::invalid_argument("too many tracks for a song stream");
    }
    appendLittleEndian(uint32_t(song.tracks.size()), 4);
    appendLittleEndian(song.tempo, 4);
    for (std::size_t track = 0; track < song.tracks.size(); ++track) {
        const std::vector<NoteEvent>& events = song.tracks[track];
        if (events.size() > kMaxCount) {
            throw std::invalid_argument("too many events for a song stream");
        }
        appendLittleEndian(uint32_t(events.size()), 4);
        uint32_t previousTick = 0;
        for (const NoteEvent& event : events) {
            // The first event's delta is measured from tick 0. The decrease test runs first, so
            // the unsigned subtraction never wraps. For example, ticks 10 then 70,000 give a delta
            // of 69,990, which is over 65,535 and throws.
            if (event.tick < previousTick || event.tick - previousTick > kMaxDeltaTicks) {
                throw std::invalid_argument("track " + std::to_string(track) + ": tick " +
                                            std::to_string(event.tick) + " after tick " +
                                            std::to_string(previousTick) +
                                            " is not reachable with a 16-bit delta");
            }
            bytes.push_back(event.type);
            appendLittleEndian(event.tick - previousTick, 2);
            bytes.push_back(event.note);
            if (event.type == NoteEvent::kNoteOn) {
                bytes.push_back(event.velocity);
            }
            previousTick = event.tick;
        }
    }
    return bytes;
}

}  // namespace Orv
