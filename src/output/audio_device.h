#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/audio_format.h"
#include "base/minutes_seconds.h"
#include "output/playback_buffer.h"

namespace Orv {

// The platform's sound output: the default device, opened for 32-bit float
// stereo at 44 100 frames per second, playing a PlaybackBuffer once from its
// first float. Each platform supplies this class in one source file of its
// own (audio_device_<back end>.cpp); nothing else differs between platforms.
class AudioDevice {
public:
    AudioDevice();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Opens the device, set up to play `buffer`, which must stay allocated
    // until close. False when no device can be opened; see failure().
    bool open(PlaybackBuffer& buffer);
    // Starts playback from the buffer's first float, at the device's pace.
    bool start();
    // Rendering thread, polled while the device plays: false once playback
    // has stopped by itself since start (the device, its driver or its sound
    // server went away), and from then on; failure() then says where in the
    // song it stopped. True before start.
    bool stillPlaying();
    // Frames the device has played since start, as far as it has told;
    // polled with stillPlaying.
    uint64_t playedFrames() const;
    // Stops playback wherever it has got to and releases the device. Makes no
    // device call when the device is not open.
    void close();
    // Lets go of a device that no longer answers without a call to it: a
    // stopped sound server would keep close waiting. The device's handles and
    // its thread stay with the process until it ends; the buffer it plays
    // must stay allocated until then too.
    void abandon();

    bool isOpen() const { return backend_ != nullptr; }
    // What the last failed open or start could not do, and why.
    const std::string& failure() const { return failure_; }

    // The lead the device needs: floats rendered into the buffer before it
    // is started, because it takes a stretch of the buffer at once when it
    // starts. Stated by open; AudioOutput holds the start back until then.
    uint32_t startLeadFloats() const { return startLeadFloats_; }

    // Times the device itself ran dry since open (the machine kept it waiting
    // for data that was ready), where the back end can tell; kept after close.
    std::atomic<uint32_t> underflowCount{0};

    struct Backend;  // the platform's handles, defined by its source file

    // "the sound device stopped playing at m:ss.s of the song: <reason>",
    // for a loss after `playedFrames` frames; shared by the back ends.
    static std::string lossMessage(uint64_t playedFrames, const std::string& reason) {
        // The last tenth of a second begun, not the nearest: never later than the device got.
        const uint64_t tenths = playedFrames * 10 / kFramesPerSecond;
        return std::string("the sound device stopped playing at ") +
               formatMinutesSeconds(tenths, 1).c_str() + " of the song: " + reason;
    }

private:
    std::unique_ptr<Backend> backend_;
    std::string failure_;
    uint32_t startLeadFloats_ = 0;
};

}  // namespace Orv
