/*
 * Turns a song and the command-line options into a render plan: the song's length in ticks and
 * frames, and the range of frames to write. The range is checked in order against the song's end,
 * the --max-length limit and the size one WAV file of the chosen format can hold. Each failed
 * check throws a RenderUsageError whose message names the option to change.
 */
#include "player/render/render_plan.h"

#include <algorithm>

#include "player/sequencer.h"
#include "player/wav_format.h"

namespace Orv {

uint64_t songTickCount(const Song& song) {
    bool anyEvent = false;
    uint32_t lastTick = 0;
    for (const std::vector<NoteEvent>& events : song.tracks) {
        if (!events.empty()) {
            anyEvent = true;
            lastTick = std::max(lastTick, events.back().tick);  // ticks never decrease within a track
        }
    }
    // The song lasts through its last event's tick and then kTailTicks more; for example, a last
    // event at tick 99 gives 100 + kTailTicks ticks, and a song with no events gives only the
    // tail.
    return anyEvent ? uint64_t(lastTick) + 1 + kTailTicks : kTailTicks;
}

uint32_t wavBytesPerFrame(WavSampleFormat format) {
    // Two channels per frame, each sample taking the format's byte size.
    return 2 * (format == WavSampleFormat::kF32 ? kWavFloatBytesPerSample : kWavBytesPerSample);
}

RenderPlan planRender(const Song& song, const RenderOptions& options) {
    RenderPlan plan;
    plan.samplesPerTick = samplesPerTick(song.tempo);
    plan.songTicks = songTickCount(song);
    plan.songFrames = plan.songTicks * plan.samplesPerTick;
    plan.firstFrame = options.fromFrame.value_or(0);
    plan.endFrame = options.toFrame.value_or(plan.songFrames);

    const std::string songEnd = formatFrameTime(plan.songFrames);
    if (plan.firstFrame >= plan.songFrames) {
        throw RenderUsageError("--from " + options.fromText + " is at or past the end of the song (" + songEnd + ")");
    }
    // The end as messages show it, to the millisecond, still means the end.
    const uint64_t shownEndFrame = parseTimeFrames(songEnd).value_or(plan.songFrames);
    if (plan.endFrame > std::max(plan.songFrames, shownEndFrame)) {
        throw RenderUsageError("--to " + options.toText + " is past the end of the song (" + songEnd + ")");
    }
    plan.endFrame = std::min(plan.endFrame, plan.songFrames);
    if (plan.firstFrame >= plan.endFrame) {
        // Without --from the start is frame 0, so the message names the start instead of an empty
        // text.
        const std::string fromText = options.fromFrame ? options.fromText : "0 (the song's start)";
        throw RenderUsageError("--from " + fromText + " is not before --to " + options.toText);
    }

    // Rendering always runs from the song's start, so the work grows with
    // the end of the range, wherever the range starts.
    if (plan.endFrame > options.maxLengthFrames) {
        const std::string limit = formatFrameTime(options.maxLengthFrames);
        if (options.toFrame) {
            throw RenderUsageError("--to " + options.toText + " is past the " + limit +
                                   " that orvaly-render renders; raise the limit with --max-length");
        }
        throw RenderUsageError("the song lasts " + songEnd + ", longer than the " + limit +
                               " that orvaly-render renders; raise the limit with --max-length, "
                               "or end the output earlier with --to");
    }

    const uint64_t maxDataBytes =
        options.format == WavSampleFormat::kF32 ? kWavFloatMaxDataBytes : kWavMaxDataBytes;
    // The number of whole frames the data chunk can hold, found by dividing the format's data-size
    // limit by the bytes one frame takes.
    const uint64_t maxFrames = maxDataBytes / wavBytesPerFrame(options.format);
    if (plan.outputFrames() > maxFrames) {
        throw RenderUsageError("the output would last " + formatFrameTime(plan.outputFrames()) +
                               ", more than one WAV file in this format can hold (" + formatFrameTime(maxFrames) +
                               "); choose a part with --from and --to");
    }
    return plan;
}

}  // namespace Orv
