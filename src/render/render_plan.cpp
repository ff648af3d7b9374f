#include "render/render_plan.h"

#include <algorithm>

#include "engine/sequencer.h"
#include "render/frame_time.h"

namespace Orv {

uint64_t songTickCount(const Song& song) {
    bool anyEvent = false;
    uint32_t lastTick = 0;
    for (const std::vector<NoteEvent>& events : song.tracks) {
        if (!events.empty()) {
            anyEvent = true;
            lastTick =
                std::max(lastTick, events.back().tick);  // ticks never decrease within a track
        }
    }
    return anyEvent ? uint64_t(lastTick) + 1 + kTailTicks : kTailTicks;
}

RenderPlan planRender(const Song& song, const RenderRequest& request) {
    RenderPlan plan;
    plan.samplesPerTick = samplesPerTick(song.tempo);
    plan.songTicks = songTickCount(song);
    plan.songFrames = plan.songTicks * plan.samplesPerTick;
    plan.firstFrame = request.fromFrame.value_or(0);
    plan.endFrame = request.toFrame.value_or(plan.songFrames);

    const std::string songEnd = formatFrameTime(plan.songFrames);
    if (plan.firstFrame >= plan.songFrames) {
        throw RenderUsageError("--from " + request.fromText +
                               " is at or past the end of the song (" + songEnd + ")");
    }
    // The end as messages show it, to the millisecond, still means the end.
    if (plan.endFrame > std::max(plan.songFrames, frameAtShownTime(plan.songFrames))) {
        throw RenderUsageError("--to " + request.toText + " is past the end of the song (" +
                               songEnd + ")");
    }
    plan.endFrame = std::min(plan.endFrame, plan.songFrames);
    if (plan.firstFrame >= plan.endFrame) {
        const std::string fromText = request.fromFrame ? request.fromText : "0 (the song's start)";
        throw RenderUsageError("--from " + fromText + " is not before --to " + request.toText);
    }

    // Rendering always runs from the song's start, so the work grows with
    // the end of the range, wherever the range starts.
    if (plan.endFrame > request.maxLengthFrames) {
        const std::string limit = formatFrameTime(request.maxLengthFrames);
        if (request.toFrame) {
            throw RenderUsageError(
                "--to " + request.toText + " is past the " + limit +
                " that orvaly-render renders; raise the limit with --max-length");
        }
        throw RenderUsageError("the song lasts " + songEnd + ", longer than the " + limit +
                               " that orvaly-render renders; raise the limit with --max-length, "
                               "or end the output earlier with --to");
    }

    const uint64_t maxFrames = wavMaxDataBytes(request.format) / wavBytesPerFrame(request.format);
    if (plan.outputFrames() > maxFrames) {
        throw RenderUsageError("the output would last " + formatFrameTime(plan.outputFrames()) +
                               ", more than one WAV file in this format can hold (" +
                               formatFrameTime(maxFrames) +
                               "); choose a part with --from and --to");
    }
    return plan;
}

}  // namespace Orv
