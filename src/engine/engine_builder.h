#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "core/track.h"
#include "engine/sequencer.h"
#include "engine/song_stream.h"
#include "samples/sample_bank.h"
#include "song/setup.h"

namespace Orv {

class TrackPool;

// One engine: a table of tracks as a set-up gives them, and the tick loop
// that plays a song through them. The tick loop refers to the tracks and
// to the song, which must outlive it.
struct Engine {
    Engine() = default;
    Engine(Engine&&) = default;
    // The tick loop being replaced goes before the tracks it refers to.
    Engine& operator=(Engine&& other) noexcept {
        sequencer = std::move(other.sequencer);
        tracks = std::move(other.tracks);
        return *this;
    }

    std::unique_ptr<TrackTable> tracks;
    std::unique_ptr<Sequencer> sequencer;  // after the tracks: destroyed first
};

// Builds engines from one set-up: the bank of samples once, with the
// generated waves, the four recordings and the set-up's own samples, then
// as many tables of tracks (and tick loops over them) as a program asks
// for, each set up afresh.
// The set-up is checked against the bank and the effect kinds at
// construction (SetUpError), so that making tracks cannot fail later.
class EngineBuilder {
public:
    // The built-in recordings.
    explicit EngineBuilder(SetUp setUp);
    // recordings as loadRecordings takes them.
    EngineBuilder(SetUp setUp, std::span<const uint8_t> recordings);

    const SampleBank& bank() const { return *bank_; }
    const SetUp& setUp() const { return setUp_; }
    // The tracks that have an instrument: those that can sound.
    unsigned playingTrackCount() const { return playingTrackCount_; }

    // A table whose tracks hold the set-up's instruments and chains. It
    // allocates: never while rendering.
    std::unique_ptr<TrackTable> makeTracks() const;
    // Fresh tracks and the tick loop that plays song through them, on pool
    // when one is given (Sequencer).
    Engine makeEngine(const Song& song, TrackPool* pool = nullptr) const;

private:
    SetUp setUp_;
    std::unique_ptr<SampleBank> bank_;
    unsigned playingTrackCount_ = 0;
};

}  // namespace Orv
