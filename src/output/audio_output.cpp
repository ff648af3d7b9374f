#include "output/audio_output.h"

#include <algorithm>

namespace Orv {

namespace {

// A count with its thousands grouped by commas, as messages write numbers:
// 211,680,000.
std::string groupedDigits(uint64_t value) {
    std::string digits = std::to_string(value);
    for (size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

}  // namespace

AudioOutput& AudioOutput::instance() {
    static AudioOutput output;
    return output;
}

bool AudioOutput::open() {
    createFailed_ = false;
    closeFailed_ = false;
    deviceFailed_ = false;
    outOfMemory_ = false;
    startPending_ = false;
    deviceStarted_ = false;
    progressClockRunning_ = false;
    deviceStalled_ = false;
    stallFailure_.clear();
    if (wavMode) {
        wavWriter.reset();
        if (!outputFile.open()) {
            createFailed_ = true;
            return false;
        }
        wavWriter.emplace(outputFile.stream(), outputFile.name(), SampleFormat::kS16);
        isOpen = wavWriter->writeHeader(dataSize);
        return isOpen;
    }
    if (!playbackBuffer.allocate()) {
        outOfMemory_ = true;
        return false;
    }
    if (!device.open(playbackBuffer)) {
        deviceFailed_ = true;
        playbackBuffer.release();
        return false;
    }
    isOpen = true;
    return true;
}

void AudioOutput::write(std::span<const float> samples) {
    if (!isOpen) {
        return;
    }
    if (wavMode) {
        wavWriter->write(samples);
    } else {
        playbackBuffer.write(samples);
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
    if (playbackBuffer.writtenFloats.load(std::memory_order_relaxed) < device.startLeadFloats()) {
        return true;
    }
    return startDevice();
}

bool AudioOutput::startDevice() {
    startPending_ = false;
    if (!device.start()) {
        deviceFailed_ = true;
        return false;
    }
    deviceStarted_ = true;
    return true;
}

bool AudioOutput::finish() {
    if (wavMode) {
        if (!wavWriter || !wavWriter->finish()) {
            return false;
        }
        // Only now does the file appear under its name, complete.
        closeFailed_ = !outputFile.close();
        return !closeFailed_;
    }
    // The rest of the buffer is silence, not a song still to come; then a
    // song shorter than the device's lead starts playing, whole.
    playbackBuffer.markRenderingDone();
    if (startPending_) {
        startDevice();
    }
    if (isOpen && !deviceFailed_ && !device.stillPlaying()) {
        deviceFailed_ = true;
    }
    return isOpen && !deviceFailed_;
}

bool AudioOutput::devicePlaying(uint32_t nowMs) {
    if (wavMode || !isOpen || deviceFailed_) {
        return !deviceFailed_;
    }
    if (!device.stillPlaying()) {
        deviceFailed_ = true;
        return false;
    }
    if (!deviceStarted_) {
        return true;
    }
    // A stopped sound server leaves the stream open and active: only its
    // position shows that nothing plays. After the song's end the device
    // plays silence, and standing still there loses nothing.
    const uint64_t played = device.playedFrames();
    const uint64_t songFrames =
        std::min(playbackBuffer.writtenFloats.load(std::memory_order_relaxed),
                 PlaybackBuffer::kCapacityFloats) /
        kChannelsPerFrame;
    const bool programWasStopped = nowMs - lastPollMs_ > kDevicePollGapMs;
    lastPollMs_ = nowMs;
    if (!progressClockRunning_ || programWasStopped || played != lastPlayedFrames_ ||
        played >= songFrames) {
        progressClockRunning_ = true;
        lastPlayedFrames_ = played;
        lastProgressMs_ = nowMs;
        return true;
    }
    if (nowMs - lastProgressMs_ < kDeviceStallMs) {
        return true;
    }
    deviceFailed_ = true;
    deviceStalled_ = true;
    stallFailure_ =
        AudioDevice::lossMessage(played, "it has played nothing for " +
                                             std::to_string(kDeviceStallMs / 1000) +
                                             " s; its sound server is stopped or does not answer");
    return false;
}

void AudioOutput::close() {
    if (wavMode) {
        // After a finish that put the file in place this does nothing; before
        // it, or after a failure, the unfinished file goes.
        outputFile.discard();
        wavWriter.reset();
    } else if (isOpen && deviceStalled_) {
        device.abandon();
        playbackBuffer.keepForDevice();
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
        if (createFailed_) {
            return outputFile.failure("cannot create");
        }
        if (closeFailed_) {
            return outputFile.failure("cannot write");
        }
        return wavWriter ? wavWriter->failure() : std::string();
    }
    const char* hint = "; \"orvaly -wav\" writes the song to orvaly_output.wav instead";
    if (outOfMemory_) {
        return "cannot allocate the " + std::to_string(PlaybackBuffer::kCapacitySeconds) +
               "-second playback buffer (" + groupedDigits(PlaybackBuffer::kCapacityBytes) +
               " bytes)";
    }
    if (deviceFailed_) {
        return (deviceStalled_ ? stallFailure_ : device.failure()) + hint;
    }
    return {};
}

}  // namespace Orv
