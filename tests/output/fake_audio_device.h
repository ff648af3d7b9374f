#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/playback_buffer.h"

namespace Orv::Testing {

// The fake sound device that the output tests link in place of the real one:
// it records every call the output makes and fails on request.
struct FakeDeviceLog {
    std::vector<std::string> calls;    // "open", "start", "close", "abandon", in order
    PlaybackBuffer* buffer = nullptr;  // what open was asked to play
    bool refuseOpen = false;
    bool refuseStart = false;
    uint32_t startLeadFloats = 0;       // the lead the device states at open
    uint32_t floatsWrittenAtStart = 0;  // the buffer's writtenFloats when start was called
    bool takesLeadAtStart =
        false;  // start reads the lead from the buffer at once, as a device fills its own
    bool stopPlaying = false;   // playback stops by itself, as if the device went away
    uint64_t playedFrames = 0;  // the play position the device reports
};

FakeDeviceLog& fakeDeviceLog();

}  // namespace Orv::Testing
