/*
 * Stands in for the sound device in tests. Each AudioDevice call appends its name to one shared
 * log, and flags that a test sets in that log make open or start refuse or make playback stop.
 * Start also takes the device's lead out of the buffer, as a device that asks for one does.
 */
#include "fake_audio_device.h"

#include <vector>

#include "output/audio_device.h"

namespace Orv {

namespace Testing {
// One function-static log serves every AudioDevice, so tests can reset it by assignment and read
// it after close.
FakeDeviceLog& fakeDeviceLog() {
    static FakeDeviceLog log;
    return log;
}
}  // namespace Testing

struct AudioDevice::Backend {};

AudioDevice::AudioDevice() = default;
AudioDevice::~AudioDevice() = default;

bool AudioDevice::open(PlaybackBuffer& buffer) {
    Testing::FakeDeviceLog& log = Testing::fakeDeviceLog();
    log.calls.push_back("open");
    log.buffer = &buffer;
    if (log.refuseOpen) {
        failure_ = "no sound output device is available";
        return false;
    }
    startLeadFloats_ = log.startLeadFloats;
    backend_ = std::make_unique<Backend>();
    return true;
}

bool AudioDevice::start() {
    Testing::FakeDeviceLog& log = Testing::fakeDeviceLog();
    log.calls.push_back("start");
    // Recorded before the lead is read, so tests see how much was rendered when start came.
    log.floatsWrittenAtStart = log.buffer->writtenFloats.load();
    if (log.takesLeadAtStart && startLeadFloats_ > 0) {
        std::vector<float> taken(startLeadFloats_);
        log.buffer->read(taken.data(), startLeadFloats_);
    }
    if (log.refuseStart) {
        failure_ = "cannot start playback on the sound device: refused";
        return false;
    }
    return true;
}

bool AudioDevice::stillPlaying() {
    if (Testing::fakeDeviceLog().stopPlaying) {
        // 44100 * 75 + 22050 frames is 75.5 s at 44 100 Hz, which the tests expect as 1:15.5.
        failure_ = lossMessage(44100 * 75 + 22050, "gone");
        return false;
    }
    return true;
}

uint64_t AudioDevice::playedFrames() const {
    return Testing::fakeDeviceLog().playedFrames;
}

void AudioDevice::abandon() {
    // A separate entry from close, so tests can tell that a lost device was not waited for.
    Testing::fakeDeviceLog().calls.push_back("abandon");
    backend_.reset();
}

void AudioDevice::close() {
    Testing::fakeDeviceLog().calls.push_back("close");
    backend_.reset();
}

}  // namespace Orv
