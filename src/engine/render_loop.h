#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "engine/sequencer.h"

namespace Orv {

// Device playback is asked to start once this tick's block is out: five
// ticks, 810 frames at tempo 170, are then ready ahead of the play position.
constexpr uint32_t kPlaybackStartTick = 4;

// Where the tick loop's frames go: the player's audio output, or
// orvaly-render's WAV file with its meter and progress display.
class BlockSink {
public:
    virtual ~BlockSink() = default;
    // The frames of one tick that fall in the range, interleaved left, right.
    virtual void write(std::span<const float> samples) = 0;
    // Once, after the block of kPlaybackStartTick.
    virtual void startPlayback() {}
    // After every tick: frames rendered from the song's start, at most up to
    // the range's end.
    virtual void rendered(uint64_t frames) { (void)frames; }
    // False once the sink cannot take more (its output failed): the loop
    // stops rather than render the rest for nothing.
    virtual bool accepting() const { return true; }
};

// A stretch of the song, in frames from its start: firstFrame up to, not
// including, endFrame. The default is the whole song.
struct FrameRange {
    uint64_t firstFrame = 0;
    uint64_t endFrame = std::numeric_limits<uint64_t>::max();
};

// The tick loop of both programs: renders the song from tick 0, so that a
// range sounds as it does in the whole song, until the song ends or the
// range's end is rendered, and hands the sink each tick's frames that lie in
// the range, cut at frame precision. Allocates nothing. Returns the frames
// rendered: whole ticks, so up to a tick past the range's end.
uint64_t renderSong(Sequencer& sequencer, BlockSink& sink, FrameRange range = {});

}  // namespace Orv
