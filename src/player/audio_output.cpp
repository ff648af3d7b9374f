/*
 * Sends rendered blocks either to the WAV output file or to a playback buffer that the sound
 * device plays from. In device mode, open allocates the buffer and then opens the device.
 * startPlayback only marks a start as pending; each later write retries it until the buffer holds
 * the device's startAfterFloats, and finish forces it. The flags set by open, start and polling
 * decide what failure() reports, out of memory before a device failure.
 */
#include "player/audio_output.h"

namespace Orv {

AudioOutput& AudioOutput::instance() {
    static AudioOutput output;
    return output;
}

bool AudioOutput::open() {
    deviceFailed_ = false;
    outOfMemory_ = false;
    startPending_ = false;
    if (wavMode) {
        isOpen = outputFile.open(kWavFileName, dataSize);
        return isOpen;
    }
    if (!playbackBuffer.allocate()) {
        outOfMemory_ = true;
        return false;
    }
    if (!device.open(playbackBuffer)) {
        deviceFailed_ = true;
        // The device never opened, so the buffer can be released at once.
        playbackBuffer.release();
        return false;
    }
    isOpen = true;
    return true;
}

void AudioOutput::write(const float* samples, uint32_t byteCount) {
    // Floats are four bytes each: a byteCount of 1,024 gives 256 floats, which is 128 stereo
    // frames.
    const uint32_t floatCount = byteCount / 4;
    if (wavMode) {
        outputFile.write(samples, floatCount);
    } else {
        playbackBuffer.write(samples, floatCount);
        if (startPending_) {
            startWhenLeadRendered();
        }
    }
}

bool AudioOutput::startPlayback() {
    if (wavMode || !isOpen) {
        return false;
    }
    startPending_ = true;
    return startWhenLeadRendered();
}

bool AudioOutput::startWhenLeadRendered() {
    if (playbackBuffer.writtenFloats.load(std::memory_order_relaxed) < device.startAfterFloats) {
        return true;
    }
    return startDevice();
}

bool AudioOutput::startDevice() {
    // Cleared before the attempt, so later writes do not retry a start the device refused.
    startPending_ = false;
    if (!device.start()) {
        deviceFailed_ = true;
        return false;
    }
    return true;
}

bool AudioOutput::finish() {
    if (wavMode) {
        return outputFile.finish();
    }
    // A song shorter than the device's lead starts playing now, whole.
    if (startPending_) {
        startDevice();
    }
    // Marked after the forced start, so the device may play on past the rendered song into silence
    // without counting underruns.
    playbackBuffer.markRenderingDone();
    return isOpen && devicePlaying() && !deviceFailed_;
}

bool AudioOutput::devicePlaying() {
    if (wavMode || !isOpen || deviceFailed_) {
        return !deviceFailed_;
    }
    if (!device.stillPlaying()) {
        deviceFailed_ = true;
    }
    return !deviceFailed_;
}

void AudioOutput::close() {
    if (wavMode) {
        outputFile.close();
    } else if (isOpen) {
        // The device stops before the buffer it plays from goes away.
        device.close();
        playbackBuffer.release();
    }
    startPending_ = false;
    isOpen = false;
}

std::string AudioOutput::failure() const {
    if (wavMode) {
        return outputFile.failure();
    }
    const char* hint = "; \"orvaly -wav\" writes the song to orvaly_output.wav instead";
    if (outOfMemory_) {
        return "cannot allocate the 600-second playback buffer (211,680,000 bytes)";
    }
    if (deviceFailed_) {
        return device.failure() + hint;
    }
    return {};
}

}  // namespace Orv
