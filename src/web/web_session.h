#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_builder.h"
#include "engine/song_stream.h"
#include "render/render_plan.h"

namespace Orv::Web {

// Everything the page's player and its WAV download need in one object, so
// that JavaScript holds a single handle: the sample banks (one per built-in
// set-up, each built on first use, as the programs build them), the song,
// the set-up it plays on, and a tick loop over fresh tracks.
//
// The song plays from tick 0; `restart` puts the tracks and the tick loop
// back there. Seeking is rendering from the start up to the place, as
// orvaly-render's --from does, so a place sounds as it does in the whole
// song. renderTick and encodeTicks allocate nothing; load and restart do,
// and run outside the audio callback.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Why a file was refused, for the page to say in a visitor's words;
    // error() holds the detail. The values are the bindings' too.
    enum class Refusal : uint32_t {
        kNone,
        kTooLarge,    // more bytes than a song may have
        kWrongKind,   // recognisably another kind of file (text, WAV, ...)
        kBrokenMidi,  // a MIDI file the import cannot read
        kBrokenSong,  // neither a MIDI file nor a song stream that decodes
        kTooLong,     // a song longer than a render may last
        kOther,       // anything else the engine could not take
    };

    // Takes a song stream or a Standard MIDI File (told by its "MThd"
    // header), checked as orvaly-midi and orvaly-render check them, to play
    // on the built-in set-up named (findBuiltInSetUp), or with an empty name
    // on the one the file calls for, as orvaly-render chooses it: a MIDI
    // file's (Midi::defaultSetUpName), imported through that set-up's map;
    // the song's own for a song stream. On success the song replaces the
    // current one from its start, and summary() holds the import's summary
    // line (empty for a song stream); on failure the current song and
    // set-up stay, refusal() says what kind of file it was and error() says
    // why, worded as orvaly-midi words it ("<name>: <reason> (at byte N)").
    bool load(const std::string& name, std::span<const uint8_t> bytes, std::string_view setUp = {});
    // Back to the built-in song, from its start, on the set-up named (the
    // song's own for an empty name); false, with nothing changed, for a name
    // no built-in set-up has.
    bool loadBuiltIn(std::string_view setUp = {});
    const std::string& error() const { return error_; }
    Refusal refusal() const { return refusal_; }
    const std::string& summary() const { return summary_; }

    // The built-in set-up the song plays on ("song", "gm").
    const std::string& setUpName() const { return setUpName_; }
    // The name of track t under that set-up ("kick", "piano"), as the import
    // names its roles; empty for a track past the set-up's.
    std::string_view trackName(uint32_t track) const;

    // The song's notes for the page's picture of it: on the tracks the
    // set-up gives an instrument, each note-on held until a note-off of its pitch
    // on its track (Track::noteOff releases every voice holding the pitch),
    // or until the song's last tick. In the order of the tracks, and within
    // a track by start. Worked out on the first call after a load.
    struct NoteSpan {
        uint32_t startTick;
        uint32_t endTick;  // past the last tick it is held
        uint8_t track;
        uint8_t note;
        uint8_t velocity;
        uint8_t unused = 0;
    };
    const std::vector<NoteSpan>& notes();
    uint32_t samplesPerTick() const { return plan_.samplesPerTick; }
    uint64_t songTicks() const { return plan_.songTicks; }

    // The tick loop from tick 0 again, on tracks set up anew.
    void restart();

    // Renders the next tick into tickFrames(); returns its frame count, 0
    // once the song (with its tail) has ended.
    uint32_t renderTick();
    const float* tickFrames() const { return tickFrames_; }
    // Frames rendered since the start.
    uint64_t renderedFrames() const { return renderedFrames_; }

    // The song's length in frames, and the WAV file orvaly-render writes for
    // it: 16-bit header for the whole song, then the data.
    uint64_t songFrames() const { return plan_.songFrames; }
    uint32_t wavDataBytes() const { return plan_.outputDataBytes(SampleFormat::kS16); }
    const uint8_t* wavHeader();
    // Renders up to `ticks` ticks and converts them to 16-bit WAV data in
    // encoded(); returns the bytes written there, 0 at the end.
    uint32_t encodeTicks(uint32_t ticks);
    const uint8_t* encoded() const { return encoded_.data(); }

    // Scratch space of `bytes` bytes for JavaScript to hand a file in
    // (kept until the next call).
    uint8_t* inputBuffer(size_t bytes);

private:
    // Refuses a name that is neither empty nor a built-in set-up's.
    bool checkSetUpName(std::string_view setUp);
    // The builder of the built-in set-up named, made on first use.
    const EngineBuilder& builderFor(std::string_view setUp);
    void start(Song song, std::string_view setUp);

    // One per built-in set-up, in the order of kSetUpNames; null until used.
    std::vector<std::unique_ptr<EngineBuilder>> builders_;
    const EngineBuilder* builder_ = nullptr;  // the song's set-up's
    std::string setUpName_;
    uint32_t playingTracks_ = 0;  // bit t: track t has an instrument
    Song song_;
    RenderPlan plan_;
    Engine engine_;  // the song's tracks and tick loop
    const float* tickFrames_ = nullptr;
    uint64_t renderedFrames_ = 0;
    std::string error_;
    Refusal refusal_ = Refusal::kNone;
    std::string summary_;
    std::vector<NoteSpan> notes_;
    bool notesCurrent_ = false;
    std::vector<uint8_t> header_;
    std::vector<uint8_t> encoded_;
    std::vector<uint8_t> input_;
};

}  // namespace Orv::Web
