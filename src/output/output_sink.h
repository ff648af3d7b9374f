#pragma once

#include <span>

#include "engine/render_loop.h"
#include "output/audio_output.h"

namespace Orv {

// The player's end of the tick loop: every block goes to the audio output,
// which is asked to start playback after the block of kPlaybackStartTick (in
// WAV mode, or while closed, it does nothing of either).
class OutputSink final : public BlockSink {
public:
    explicit OutputSink(AudioOutput& output) : output_(output) {}

    void write(std::span<const float> samples) override { output_.write(samples); }
    void startPlayback() override { output_.startPlayback(); }
    bool accepting() const override { return output_.accepting(); }

private:
    AudioOutput& output_;
};

}  // namespace Orv
