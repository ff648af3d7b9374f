#pragma once

#include <cstddef>
#include <string>

namespace Orv {

// A write past the file-size limit (ulimit -f) raises SIGXFSZ, which ends
// the program without a word. Ignored, the write fails with EFBIG instead
// and the program reports it like any other failed write. Called first
// thing by every program that writes files.
void letOversizedWritesFail();

// A write to a pipe whose reader went away (a named pipe in place of the
// WAV file, a closed `| head`) raises SIGPIPE, which also ends the program
// without a word. Ignored, the write fails with EPIPE, reported like any
// other failed write. Called first thing by every program that writes.
void letBrokenPipesFail();

// Removes a file that is being written when a signal ends the program, so
// that an interrupted run leaves no half-written file behind: SIGINT,
// SIGTERM, a closed terminal's SIGHUP, SIGQUIT, the timers' and the users'
// signals, a fault; every signal whose default action ends the process
// (SIGKILL cannot be caught). While armed, such a signal unlinks the path and
// then ends the program as it would have without us (the exit status still
// tells of the signal); a signal that the caller had set to be ignored stays
// ignored. On Windows: Ctrl+C, Ctrl+Break and SIGTERM.
//
// A signal handler can only use what was prepared for it before the signal
// arrived, so the armed paths live in static slots of this source file: up
// to kSlots files at once (orvaly-render --jobs writes one per job), armed
// and disarmed from any thread.
class InterruptCleanup {
public:
    static constexpr int kSlots = 64;
    // The longest path a slot holds, with its terminating zero.
    static constexpr size_t kMaxPathBytes = 4096;

    // Arms `path` in a free slot, installing the handlers if none were.
    // Returns the slot, or -1, with nothing armed, if the path is longer
    // than a slot holds or every slot is taken.
    static int arm(const std::string& path);
    // Forgets the slot's path; the last disarmed puts back the handlers
    // that were there before the first arm.
    static void disarm(int slot);
};

}  // namespace Orv
