/*
 * Formats the progress and summary lines as text and draws them on a terminal. formatProgressLine
 * builds a fixed-size line from a bar, two m:ss.s clocks and an estimate of the time left.
 * formatSummaryLine builds the closing line as a std::string. ProgressDisplay keeps the start of
 * the whole render and of the current pass: beginPass resets the pass clock and the redraw
 * throttle, renderedFrames redraws at most once per kRedrawInterval except when the total is
 * reached, and showSummary overwrites the bar with the summary and ends the line.
 */
#include "render/progress_display.h"

#include <cmath>

#include "base/audio_format.h"
#include "base/minutes_seconds.h"

namespace Orv {

namespace {

constexpr int kBarCells = 30;

// Seconds as "m:ss.s", to the nearest tenth.
MinutesSecondsText clock(double seconds) {
    // Converts seconds to a count of tenths, rounded to the nearest: 12.34 s gives 123.4 + 0.5 =
    // 123.9, so 123 tenths, formatted with one decimal.
    return formatMinutesSeconds(uint64_t(seconds * 10.0 + 0.5), 1);
}

std::string clockText(double seconds) {
    return clock(seconds).c_str();
}

double frameSeconds(uint64_t frames) {
    return double(frames) / kFramesPerSecond;
}

}  // namespace

ProgressLine formatProgressLine(uint64_t renderedFrames, uint64_t totalFrames,
                                double elapsedSeconds, const char* label) {
    // An empty total counts as finished, so the bar is full instead of dividing by zero. A
    // fraction past 1 (rendering can end up to a tick past the range) just fills every cell.
    const double fraction = totalFrames == 0 ? 1.0 : double(renderedFrames) / double(totalFrames);
    // Truncates, so a cell fills only once its whole share is rendered: a fraction of 0.5 fills 15
    // of the 30 cells.
    const int filled = int(fraction * kBarCells);
    char bar[kBarCells + 1];
    for (int i = 0; i < kBarCells; ++i) {
        bar[i] = i < filled ? '#' : '-';
    }
    bar[kBarCells] = '\0';

    ProgressLine line{};
    const int used = std::snprintf(line.data(), line.size(), "%s[%s] %s / %s", label, bar,
                                   clock(frameSeconds(renderedFrames)).c_str(),
                                   clock(frameSeconds(totalFrames)).c_str());
    // The time estimate is appended where the first snprintf stopped, within the same fixed
    // buffer.
    char* rest = line.data() + used;
    const size_t restSize = line.size() - size_t(used);
    // Before the first frame, or with no elapsed time, there is no rate to extrapolate from.
    if (renderedFrames == 0 || elapsedSeconds <= 0.0) {
        std::snprintf(rest, restSize, ", time left unknown");
    } else {
        // Assumes the pass keeps its rate so far: 10 s spent on a quarter of the frames leaves 10
        // * 3/4 / (1/4) = 30 s.
        const double left =
            elapsedSeconds * double(totalFrames - renderedFrames) / double(renderedFrames);
        std::snprintf(rest, restSize, ", about %s left", clock(left).c_str());
    }
    return line;
}

std::string formatSummaryLine(const RenderSummary& summary) {
    char text[256];
    const double audioSeconds = frameSeconds(summary.outputFrames);
    std::string line = clockText(audioSeconds) + " of audio";
    // The two counts differ when the range does not start at the song's start, or when the last
    // tick ran past the range's end.
    if (summary.renderedFrames != summary.outputFrames) {
        line += " (" + clockText(frameSeconds(summary.renderedFrames)) + " rendered)";
    }
    // Seconds of audio rendered per wall-clock second: 60 s rendered in 2 s gives 30.0x. It is 0
    // when no time was measured.
    const double factor = summary.renderSeconds > 0.0
                              ? frameSeconds(summary.renderedFrames) / summary.renderSeconds
                              : 0.0;
    std::snprintf(text, sizeof text, " in %.2f s (%.1fx real time), peak ", summary.renderSeconds,
                  factor);
    line += text;
    // A silent output has a peak of minus infinity in dB, so it is written out as text instead of
    // being formatted with %f.
    if (std::isinf(summary.peakDbfs)) {
        line += "-inf dBFS";
    } else {
        std::snprintf(text, sizeof text, "%.2f dBFS", summary.peakDbfs);
        line += text;
    }
    // Float output keeps samples beyond full scale, so they are reported as kept rather than as
    // clipped.
    line += ", " + std::to_string(summary.clippedSamples) +
            (summary.format != SampleFormat::kF32
                 ? " samples clipped"
                 : " samples beyond full scale (kept in the float output)");
    return line;
}

ProgressDisplay::ProgressDisplay(std::FILE* terminal, uint64_t totalFrames)
    : terminal_(terminal), totalFrames_(totalFrames) {}

double ProgressDisplay::elapsedSeconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

void ProgressDisplay::beginPass(const char* label) {
    label_ = label;
    passStart_ = Clock::now();
    // Resetting the last draw time to the clock's epoch lets the first report of the new pass draw
    // at once.
    lastDrawn_ = {};
}

void ProgressDisplay::renderedFrames(uint64_t frames) {
    const Clock::time_point now = Clock::now();
    // Throttles redraws, but the frame count that reaches the total always draws, so the bar ends
    // full.
    if (now - lastDrawn_ < kRedrawInterval && frames < totalFrames_) {
        return;
    }
    lastDrawn_ = now;
    // The estimate uses the pass's own time, so a second pass is not judged by the first pass's
    // rate.
    const double passSeconds = std::chrono::duration<double>(now - passStart_).count();
    // Carriage return and erase to the end of the line: the bar redraws in place.
    std::fprintf(terminal_, "\r%s\x1b[K",
                 formatProgressLine(frames, totalFrames_, passSeconds, label_).data());
    std::fflush(terminal_);
}

void ProgressDisplay::showSummary(const RenderSummary& summary) {
    // Overwrites the bar in place and ends the line, so any later output starts on a fresh line.
    std::fprintf(terminal_, "\r%s\x1b[K\n", formatSummaryLine(summary).c_str());
    std::fflush(terminal_);
}

}  // namespace Orv
