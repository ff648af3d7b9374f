#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/audio_format.h"
#include "engine/sequencer.h"
#include "engine/song_stream.h"
#include "io/wav_format.h"

namespace Orv {

// Audio rendered unless the request allows more: an hour. A song file of a
// few bytes can ask for hours of audio (a slow tempo, one late event); this
// keeps such a file from taking minutes and gigabytes.
constexpr uint64_t kDefaultMaxLengthFrames = 3600 * uint64_t(kFramesPerSecond);

// What is asked for: a range of the song, in frames at 44 100 Hz, with the
// text the user gave for messages, and the output's sample format and rate.
struct RenderRequest {
    std::optional<uint64_t> fromFrame;  // none: the song's start
    std::optional<uint64_t> toFrame;    // none: the song's end
    std::string fromText;
    std::string toText;
    SampleFormat format = SampleFormat::kS16;
    uint32_t framesPerSecond = kFramesPerSecond;  // the output file's rate
    // The most audio rendered, counted from the song's start (--max-length).
    uint64_t maxLengthFrames = kDefaultMaxLengthFrames;
};

// A request that cannot be carried out; the message says what to change.
class RenderUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a render covers, in frames at 44 100 Hz. Rendering always starts at
// tick 0, so that a range sounds exactly as it does in the whole song; only
// the frames from firstFrame up to endFrame reach the output.
struct RenderPlan {
    uint32_t samplesPerTick = 0;
    uint64_t songTicks = 0;   // ticks the tick loop renders for the whole song
    uint64_t songFrames = 0;  // songTicks * samplesPerTick
    uint64_t firstFrame = 0;  // first frame written
    uint64_t endFrame = 0;    // one past the last frame written
    uint32_t framesPerSecond = kFramesPerSecond;  // the output file's rate

    uint64_t outputFrames() const { return endFrame - firstFrame; }
    // The output's frames at the file's rate: its length at that rate, to
    // the nearest frame.
    uint64_t fileFrames() const {
        return (outputFrames() * framesPerSecond + kFramesPerSecond / 2) / kFramesPerSecond;
    }
    // Bytes of WAV data the file's frames take; planRender sees that they
    // fit the format's 32-bit sizes.
    uint32_t outputDataBytes(SampleFormat format) const {
        return uint32_t(fileFrames() * wavBytesPerFrame(format));
    }
    // Ticks to render to reach endFrame: the last one may be cut.
    uint64_t renderTicks() const { return (endFrame + samplesPerTick - 1) / samplesPerTick; }
};

// Throws RenderUsageError unless the range's start comes before its end:
// "--from A is not before --to B", or, where two different times round to
// the one frame, that they fall on the same frame.
void checkRangeOrder(uint64_t firstFrame, const std::string& fromText, uint64_t endFrame,
                     const std::string& toText);

// The plan for the request's range and format. Throws RenderUsageError when
// the range starts or ends past the song's end, ends past the length limit,
// or the output would not fit the 32-bit sizes of one WAV file.
RenderPlan planRender(const Song& song, const RenderRequest& request);

}  // namespace Orv
