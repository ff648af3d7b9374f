/*
 * Runs one song for the page: load and loadBuiltIn check the set-up name, decode or import the
 * song into a local value, and only on success hand it to start, so a refused file leaves the
 * current song playing. start picks the set-up's EngineBuilder (made once per set-up and kept),
 * records which tracks have an instrument, plans the render, sizes the encode buffer and calls
 * restart for a fresh engine. renderTick and encodeTicks then step that engine, and notes()
 * derives the page's note spans from the song, cached until the next start. The constructor loads
 * the built-in song, so builder_, plan_ and engine_ are set before any other call.
 */
#include "web/web_session.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "base/audio_format.h"
#include "io/wav_format.h"
#include "midi/midi_file.h"
#include "midi/midi_import.h"
#include "midi/midi_map.h"
#include "render/render_input.h"
#include "song/song_data.h"
#include "song/song_setup.h"

namespace Orv::Web {

namespace {

// Ticks one encodeTicks call renders at most: about 1.4 s of audio at tempo
// 170, small enough for a progress bar to move smoothly.
constexpr uint32_t kMaxEncodeTicks = 384;

// The set-ups a song may play on here: those built into the programs.
constexpr std::array<std::string_view, 2> kSetUpNames = {kBuiltInSetUpName, kGeneralMidiSetUpName};

}  // namespace

// One empty slot per name in kSetUpNames; builderFor fills a slot the first time its set-up is
// played.
Session::Session() : builders_(kSetUpNames.size()) {
    loadBuiltIn();
}

Session::~Session() = default;

static_assert(sizeof(Session::NoteSpan) == 12, "the page reads a note as three 32-bit words");

// An empty name passes because it means the set-up the file calls for; a refusal sets only
// refusal_ and error_, so the song keeps playing.
bool Session::checkSetUpName(std::string_view setUp) {
    if (setUp.empty() ||
        std::find(kSetUpNames.begin(), kSetUpNames.end(), setUp) != kSetUpNames.end()) {
        return true;
    }
    refusal_ = Refusal::kOther;
    error_ = "no built-in set-up is named \"" + std::string(setUp) + "\"; there are \"" +
             std::string(kBuiltInSetUpName) + "\" and \"" + std::string(kGeneralMidiSetUpName) +
             "\"";
    return false;
}

const EngineBuilder& Session::builderFor(std::string_view setUp) {
    // The name's position in kSetUpNames, e.g. "gm" gives 1, which is also its slot in builders_.
    const auto index =
        size_t(std::find(kSetUpNames.begin(), kSetUpNames.end(), setUp) - kSetUpNames.begin());
    if (!builders_[index]) {
        builders_[index] = std::make_unique<EngineBuilder>(*findBuiltInSetUp(setUp));
    }
    return *builders_[index];
}

bool Session::loadBuiltIn(std::string_view setUp) {
    // Cleared first so that neither a refusal nor a success reports a message left over from an
    // earlier load.
    error_.clear();
    refusal_ = Refusal::kNone;
    summary_.clear();
    if (!checkSetUpName(setUp)) {
        return false;
    }
    // An empty name stands for the built-in song's own set-up, "song".
    start(decodeSong(builtInSongStream()), setUp.empty() ? kBuiltInSetUpName : setUp);
    return true;
}

bool Session::load(const std::string& name, std::span<const uint8_t> bytes,
                   std::string_view setUp) {
    error_.clear();
    refusal_ = Refusal::kNone;
    summary_.clear();
    if (!checkSetUpName(setUp)) {
        return false;
    }
    // Checked before any parsing, so an oversized file is refused without being read.
    if (bytes.size() > kMaxSongFileBytes) {
        refusal_ = Refusal::kTooLarge;
        error_ = name + ": the file is longer than the " + std::to_string(kMaxSongFileBytes) +
                 " bytes a song may have (at byte " + std::to_string(kMaxSongFileBytes) + ")";
        return false;
    }
    Song song;
    // Stays empty until the file's kind decides it: the MIDI file's default set-up, or "song" for
    // a song stream.
    std::string_view playsOn = setUp;
    try {
        // The MIDI test comes first; wrongKindOfSongFile is asked only about bytes that are not
        // MIDI.
        if (Midi::looksLikeMidiFile(bytes)) {
            const Midi::MidiFile file = Midi::readMidiFile(bytes);
            if (playsOn.empty()) {
                playsOn = Midi::defaultSetUpName(file);
            }
            Midi::ImportOptions options;
            // The set-up's MIDI map decides which tracks the imported channels and programs land
            // on.
            options.midiMap = Midi::findBuiltInMidiMap(playsOn);
            Midi::ImportedSong imported = Midi::importMidi(file, options);
            summary_ = name + ": " + Midi::importSummary(imported.report);
            song = std::move(imported.song);
        } else if (const std::string wrongKind = wrongKindOfSongFile(bytes, SongFileKinds::kEither);
                   !wrongKind.empty()) {
            error_ = name + ": " + wrongKind;
            refusal_ = Refusal::kWrongKind;
            return false;
        } else {
            song = decodeSongFile(bytes);
            if (playsOn.empty()) {
                playsOn = kBuiltInSetUpName;
            }
        }
        // The same limits as orvaly-render's: a file of a few bytes may ask
        // for hours of audio.
        planRender(song, RenderRequest{});
    } catch (const Midi::MidiFormatError& e) {
        error_ = name + ": " + e.what();
        refusal_ = Refusal::kBrokenMidi;
    } catch (const SongFormatError& e) {
        error_ = name + ": not a song stream: " + e.what();
        refusal_ = Refusal::kBrokenSong;
    } catch (const RenderUsageError& e) {
        error_ = name + ": " + e.what();
        refusal_ = Refusal::kTooLong;
    } catch (const std::exception& e) {
        // Any other exception ends as kOther, with only its message after the file name.
        error_ = name + ": " + e.what();
        refusal_ = Refusal::kOther;
    }
    // Every catch sets error_, and the song was built in a local, so song_, setUpName_ and the
    // engine are still the previous song's.
    if (!error_.empty()) {
        summary_.clear();
        return false;
    }
    start(std::move(song), playsOn);
    return true;
}

void Session::start(Song song, std::string_view setUp) {
    builder_ = &builderFor(setUp);
    setUpName_ = setUp;
    // Bit t is set for track t; tracks numbered 32 or more have no bit, and notes() stops at track
    // 31 for the same reason.
    playingTracks_ = 0;
    for (const TrackSetUp& track : builder_->setUp().tracks) {
        if (track.track < 32) {
            playingTracks_ |= uint32_t{1} << track.track;
        }
    }
    song_ = std::move(song);
    notesCurrent_ = false;
    // Planned again for song_, the song after the move; load's own planRender only served to throw
    // for songs that are too long.
    plan_ = planRender(song_, RenderRequest{});
    // 16-bit data of the largest chunk encodeTicks renders.
    encoded_.assign(size_t(kMaxEncodeTicks) * plan_.samplesPerTick * kChannelsPerFrame *
                        kWavBytesPerSample,
                    0);
    // Run last, so the new engine starts from the builder and song just stored.
    restart();
}

void Session::restart() {
    // The old engine's block goes with it, so tickFrames_ is cleared until the next renderTick.
    engine_ = builder_->makeEngine(song_);
    tickFrames_ = nullptr;
    renderedFrames_ = 0;
}

uint32_t Session::renderTick() {
    if (engine_.sequencer->finished()) {
        return 0;
    }
    const std::span<const float> block = engine_.sequencer->renderTick();
    tickFrames_ = block.data();
    // The block holds interleaved floats; dividing by the channel count gives frames.
    const auto frames = uint32_t(block.size() / kChannelsPerFrame);
    renderedFrames_ += frames;
    return frames;
}

const uint8_t* Session::wavHeader() {
    // Sized for the whole song's data, not for what has been rendered so far, as a one-file
    // download needs.
    const WavHeader header = Orv::wavHeader(wavDataBytes());
    header_.assign(header.begin(), header.end());
    return header_.data();
}

uint32_t Session::encodeTicks(uint32_t ticks) {
    uint8_t* out = encoded_.data();
    // Capped at kMaxEncodeTicks, the chunk encoded_ was sized for in start, so the writes never
    // pass its end.
    for (uint32_t i = 0; i < std::min(ticks, kMaxEncodeTicks); ++i) {
        const uint32_t frames = renderTick();
        if (frames == 0) {
            break;
        }
        const size_t floats = size_t(frames) * kChannelsPerFrame;
        wavEncode(tickFrames_, floats, out);
        out += floats * kWavBytesPerSample;
    }
    return uint32_t(out - encoded_.data());
}

const std::vector<Session::NoteSpan>& Session::notes() {
    // Valid until start clears notesCurrent_ for a new song.
    if (notesCurrent_) {
        return notes_;
    }
    notes_.clear();
    // The last tick the tick loop renders: a note never released sounds
    // through the tail.
    const auto songEnd = uint32_t(std::min<uint64_t>(plan_.songTicks, UINT32_MAX));
    // Per note number (the stream's 8 bits, as Track widens them), the
    // notes of the current track still held, as indices into notes_.
    std::array<std::vector<size_t>, 256> held;
    for (size_t t = 0; t < std::min<size_t>(song_.tracks.size(), 32); ++t) {
        // A track the set-up gives no instrument stays silent.
        if ((playingTracks_ >> t & 1u) == 0) {
            continue;
        }
        for (const NoteEvent& event : song_.tracks[t]) {
            const size_t pitch = event.note;
            if (event.type == NoteEvent::kNoteOn) {
                // Several note-ons of one pitch may be held at once; one note-off ends them all.
                held[pitch].push_back(notes_.size());
                notes_.push_back(
                    NoteSpan{event.tick, songEnd, uint8_t(t), event.note, event.velocity});
            } else if (event.type == NoteEvent::kNoteOff) {
                for (const size_t index : held[pitch]) {
                    notes_[index].endTick = event.tick;
                }
                held[pitch].clear();
            }
        }
        // Emptied per track, so a note left held on one track keeps songEnd and is never closed by
        // another track's note-off.
        for (auto& pitch : held) {
            pitch.clear();
        }
    }
    notesCurrent_ = true;
    return notes_;
}

std::string_view Session::trackName(uint32_t track) const {
    const Midi::MidiMap* map = Midi::findBuiltInMidiMap(setUpName_);
    // Names come from the set-up's MIDI map roles; a set-up without a map names no track.
    return map != nullptr && track < uint32_t(map->roleCount()) ? map->roleName(int(track))
                                                                : std::string_view();
}

uint8_t* Session::inputBuffer(size_t bytes) {
    // Reallocates and zeroes, so any pointer from an earlier call no longer holds.
    input_.assign(bytes, 0);
    return input_.data();
}

}  // namespace Orv::Web
