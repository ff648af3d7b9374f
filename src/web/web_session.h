#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/track.h"
#include "engine/sequencer.h"
#include "engine/song_stream.h"
#include "render/render_plan.h"
#include "samples/sample_bank.h"

namespace Orv::Web {

// Everything the page's player and its WAV download need in one object, so
// that JavaScript holds a single handle: the sample bank (built once, as the
// programs build it), the song, and a tick loop over fresh tracks.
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

    // Takes a song stream or a Standard MIDI File (told by its "MThd"
    // header), checked as orvaly-midi and orvaly-render check them. On
    // success the song replaces the current one from its start, and
    // summary() holds the import's summary line (empty for a song stream);
    // on failure the current song stays, and error() says why, worded as
    // orvaly-midi words it ("<name>: <reason> (at byte N)").
    bool load(const std::string& name, std::span<const uint8_t> bytes);
    // Back to the built-in song, from its start.
    void loadBuiltIn();
    const std::string& error() const { return error_; }
    const std::string& summary() const { return summary_; }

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
    void start(Song song);

    std::unique_ptr<SampleBank> bank_;
    std::unique_ptr<TrackTable> tracks_;
    Song song_;
    RenderPlan plan_;
    std::unique_ptr<Sequencer> sequencer_;
    const float* tickFrames_ = nullptr;
    uint64_t renderedFrames_ = 0;
    std::string error_;
    std::string summary_;
    std::vector<uint8_t> header_;
    std::vector<uint8_t> encoded_;
    std::vector<uint8_t> input_;
};

}  // namespace Orv::Web
