#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/playback_buffer.h"

namespace Orv::Testing {

// The fake sound device that the output tests link in place of the real one:
// it records every call the output makes and fails on request.
struct FakeDeviceLog {
    std::vector<std::string> calls;  // "open", "start", "close", in order
    PlaybackBuffer* buffer = nullptr;  // what open was asked to play
    bool refuseOpen = false;
    bool refuseStart = false;
    bool stopPlaying = false;  // playback stops by itself, as if the device went away
    uint32_t startAfterFloats = 0;  // the lead the device asks for at open
};

FakeDeviceLog& fakeDeviceLog();

}  // namespace Orv::Testing
