/*
 * Counts how many songs of a batch are rendering, done and failed under one mutex, and after each
 * change redraws a single status line when showStatus is set. printLine erases a shown status
 * line, writes its own line, then redraws the status beneath it, so report lines stack above;
 * close ends the last status line with a newline.
 */
#include "render/batch_progress.h"

#include <cmath>

namespace Orv {

std::string formatBatchLine(size_t done, size_t failed, size_t rendering, size_t songs,
                            double elapsedSeconds) {
    char line[160];
    const auto seconds = static_cast<unsigned long long>(std::floor(elapsedSeconds));
    // Elapsed time floored to whole seconds as m:ss: 125.7 shows as 2:05, and minutes keep growing
    // past 59.
    std::snprintf(line, sizeof line, "%zu of %zu songs done, %zu failed, %zu rendering, %llu:%02llu",
                  done, songs, failed, rendering, seconds / 60, seconds % 60);
    return line;
}

BatchProgress::BatchProgress(std::FILE* stream, size_t songs, bool showStatus)
    : stream_(stream), songs_(songs), showStatus_(showStatus) {}

double BatchProgress::elapsedSeconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

void BatchProgress::drawStatus() {
    if (!showStatus_) {
        return;
    }
    const std::string line =
        formatBatchLine(done_, failed_, rendering_, songs_, elapsedSeconds());
    // Back to the line's start and cleared to its end: a shorter line
    // leaves nothing of a longer one.
    std::fprintf(stream_, "\r\033[K%s", line.c_str());
    std::fflush(stream_);
    statusShown_ = true;
}

void BatchProgress::printLine(const std::string& line) {
    const std::lock_guard<std::mutex> guard(lock_);
    // The erase is sent only while a status line is on screen, so a log without one gets no escape
    // codes.
    std::fprintf(stream_, "%s%s\n", statusShown_ ? "\r\033[K" : "", line.c_str());
    statusShown_ = false;
    drawStatus();
}

void BatchProgress::started() {
    const std::lock_guard<std::mutex> guard(lock_);
    ++rendering_;
    drawStatus();
}

void BatchProgress::finished(bool succeeded) {
    const std::lock_guard<std::mutex> guard(lock_);
    --rendering_;
    ++done_;
    failed_ += succeeded ? 0 : 1;
    drawStatus();
}

void BatchProgress::close() {
    const std::lock_guard<std::mutex> guard(lock_);
    if (statusShown_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
        statusShown_ = false;
    }
}

}  // namespace Orv
