#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

#include "io/program_report.h"

namespace Orv {

// The one status line of a batch of songs: how many are done, failed and
// rendering, of how many, and the time so far.
std::string formatBatchLine(size_t done, size_t failed, size_t rendering, size_t songs,
                            double elapsedSeconds);

// orvaly-render's display of a batch of songs, rendered one or several at a
// time. On a terminal the status line stays at the bottom, redrawn as songs
// start and finish, and the report's lines (a song's notes, its failure)
// appear above it; in a log there is no status line, only the lines. Every
// member may be called from any thread.
class BatchProgress final : public ReportLines {
public:
    // `showStatus`: draw the status line (a terminal, and not --quiet).
    BatchProgress(std::FILE* stream, size_t songs, bool showStatus);

    void printLine(const std::string& line) override;
    void started();
    void finished(bool succeeded);
    // Leaves the last status line in place, ended by its newline.
    void close();

    double elapsedSeconds() const;

private:
    void drawStatus();  // with the lock held

    using Clock = std::chrono::steady_clock;

    std::mutex lock_;
    std::FILE* stream_;
    size_t songs_;
    bool showStatus_;
    size_t done_ = 0;
    size_t failed_ = 0;
    size_t rendering_ = 0;
    bool statusShown_ = false;
    Clock::time_point start_ = Clock::now();
};

}  // namespace Orv
