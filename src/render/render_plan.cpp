/*
 * Turns a render request into a RenderPlan and rejects any request that cannot be rendered, with a
 * message saying what to change. planRender derives the song's length in frames from its tempo and
 * tick count and clamps the requested range to it. It then checks, in turn, the range's order, the
 * --max-length limit and whether the output fits one WAV file. checkRangeOrder does the order
 * check and gives its own wording when two times round to the same frame.
 */
#include "render/render_plan.h"

#include <algorithm>

#include "render/frame_time.h"

namespace Orv {

void checkRangeOrder(uint64_t firstFrame, const std::string& fromText, uint64_t endFrame,
                     const std::string& toText) {
    // Identical texts on one frame fall through to the plain "not before" message.
    if (firstFrame == endFrame && fromText != toText) {
        throw RenderUsageError("--from " + fromText + " and --to " + toText +
                               " fall on the same frame, at " + formatFrameTime(firstFrame) +
                               "; the range holds no frame");
    }
    if (firstFrame >= endFrame) {
        throw RenderUsageError("--from " + fromText + " is not before --to " + toText);
    }
}

RenderPlan planRender(const Song& song, const RenderRequest& request) {
    RenderPlan plan;
    plan.samplesPerTick = samplesPerTick(song.tempo);
    plan.songTicks = songTickCount(song);
    // 1000 ticks at 300 samples per tick, for example, give 300 000 frames.
    plan.songFrames = plan.songTicks * plan.samplesPerTick;
    plan.firstFrame = request.fromFrame.value_or(0);
    plan.endFrame = request.toFrame.value_or(plan.songFrames);
    plan.framesPerSecond = request.framesPerSecond;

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
    // With --from given, checkRangeOrder words the error; without it the start is 0, and only an
    // end at frame 0 fails.
    if (request.fromFrame) {
        checkRangeOrder(plan.firstFrame, request.fromText, plan.endFrame, request.toText);
    } else if (plan.endFrame == 0) {
        throw RenderUsageError("--from 0 (the song's start) is not before --to " + request.toText);
    }

    // Rendering always runs from the song's start, so the work grows with
    // the end of the range, wherever the range starts.
    if (plan.endFrame > request.maxLengthFrames) {
        const std::string limit = formatFrameTime(request.maxLengthFrames);
        // An explicit --to gets its own message; otherwise the song's own length is the problem,
        // and --to is offered as a way out.
        if (request.toFrame) {
            throw RenderUsageError(
                "--to " + request.toText + " is past the " + limit +
                " that orvaly-render renders; raise the limit with --max-length");
        }
        throw RenderUsageError("the song lasts " + songEnd + ", longer than the " + limit +
                               " that orvaly-render renders; raise the limit with --max-length, "
                               "or end the output earlier with --to");
    }

    const uint64_t maxFileFrames =
        wavMaxDataBytes(request.format) / wavBytesPerFrame(request.format);
    // Compared at the file's rate, since the file holds fileFrames frames, not outputFrames.
    if (plan.fileFrames() > maxFileFrames) {
        // The limit as a length at the engine's rate, for the message.
        const uint64_t maxFrames = maxFileFrames * kFramesPerSecond / plan.framesPerSecond;
        throw RenderUsageError("the output would last " + formatFrameTime(plan.outputFrames()) +
                               ", more than one WAV file in this format can hold (" +
                               formatFrameTime(maxFrames) +
                               "); choose a part with --from and --to");
    }
    return plan;
}

}  // namespace Orv
