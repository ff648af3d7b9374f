// The sound device through Windows' waveform-audio output (winmm): the whole
// 600-second playback buffer is one prepared block that the device plays
// once, by itself, from its first float.
//
// There is no callback here and nothing to guard: the device reads the
// buffer's memory directly, at its own pace, while the rendering thread
// appends later blocks. PlaybackBuffer::read and its underrun accounting are
// not used on this side; the render stays far ahead of playback (the whole
// song renders in a few seconds), and what no block has reached yet reads as
// silence, because the buffer starts zero-filled. Nor can the device report
// running dry, so underflowCount stays 0. A device that goes away shows in
// the position query, which stillPlaying makes while the program waits.

// The multimedia headers build on windows.h's types: this order matters.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
// clang-format on

#include <memory>
#include <string>

#include "base/audio_format.h"
#include "output/audio_device.h"

namespace Orv {

namespace {

// 32-bit float stereo at 44 100 frames per second, 8 bytes a frame.
constexpr WAVEFORMATEX kDeviceFormat = {
    WAVE_FORMAT_IEEE_FLOAT,            // wFormatTag, 3
    kChannelsPerFrame,                 // nChannels
    kFramesPerSecond,                  // nSamplesPerSec
    kFramesPerSecond* kBytesPerFrame,  // nAvgBytesPerSec, 352 800
    kBytesPerFrame,                    // nBlockAlign, bytes a frame
    32,                                // wBitsPerSample
    0,                                 // cbSize: no extra format information
};

// Wine's waveOut copies the first 100 ms of the buffer the moment it is
// written, and Windows' mixer may take a stretch as well; with only the
// first five ticks (18 ms) rendered, the rest of that stretch would be played
// as silence and the song heard with a gap. Playback therefore starts once
// this much is rendered, about 25 ms of rendering later.
constexpr uint32_t kStartLeadFloats = kFramesPerSecond / 2 * kChannelsPerFrame;  // 0.5 s

static_assert(PlaybackBuffer::kCapacityBytes <= MAXDWORD,
              "the whole buffer is one block of at most 4 GB");

std::string waveOutMessage(MMRESULT result) {
    char text[MAXERRORLENGTH] = {};
    if (waveOutGetErrorTextA(result, text, sizeof text) != MMSYSERR_NOERROR || text[0] == '\0') {
        return "waveOut error " + std::to_string(result);
    }
    // The system's sentences end in a full stop; the caller's message goes on.
    std::string message = text;
    while (!message.empty() && (message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

}  // namespace

struct AudioDevice::Backend {
    HWAVEOUT device = nullptr;
    // The device keeps a pointer to this header from prepare to unprepare, so
    // it lives here, at a fixed address, for as long as the device is open.
    WAVEHDR waveHeader{};
    bool started = false;
    bool lost = false;
    // The play position the device last reported, in frames.
    uint64_t playedFrames = 0;
};

AudioDevice::AudioDevice() = default;
AudioDevice::~AudioDevice() {
    close();
}

bool AudioDevice::open(PlaybackBuffer& buffer) {
    close();
    failure_.clear();
    underflowCount.store(0, std::memory_order_relaxed);

    auto backend = std::make_unique<Backend>();
    backend->waveHeader.lpData = reinterpret_cast<LPSTR>(buffer.data());
    backend->waveHeader.dwBufferLength = static_cast<DWORD>(PlaybackBuffer::kCapacityBytes);
    // Flags and loop count stay 0: the buffer is played once, not looped.

    MMRESULT result =
        waveOutOpen(&backend->device, WAVE_MAPPER, &kDeviceFormat, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        failure_ = "cannot open the default sound output device: " + waveOutMessage(result);
        return false;
    }
    result = waveOutPrepareHeader(backend->device, &backend->waveHeader, sizeof(WAVEHDR));
    if (result != MMSYSERR_NOERROR) {
        waveOutClose(backend->device);
        failure_ =
            "cannot hand the playback buffer to the sound output device: " + waveOutMessage(result);
        return false;
    }
    startLeadFloats_ = kStartLeadFloats;
    backend_ = std::move(backend);
    return true;
}

bool AudioDevice::start() {
    if (!isOpen()) {
        return false;
    }
    const MMRESULT result = waveOutWrite(backend_->device, &backend_->waveHeader, sizeof(WAVEHDR));
    if (result != MMSYSERR_NOERROR) {
        failure_ = "cannot start playback on the sound device: " + waveOutMessage(result);
        return false;
    }
    backend_->started = true;
    return true;
}

bool AudioDevice::stillPlaying() {
    if (!isOpen() || !backend_->started) {
        return true;
    }
    if (backend_->lost) {
        return false;
    }
    // A device that is gone fails the position query; one that gave the
    // block back stopped before the buffer's 600 s were played.
    MMTIME position{};
    position.wType = TIME_SAMPLES;
    const MMRESULT result = waveOutGetPosition(backend_->device, &position, sizeof position);
    if (result == MMSYSERR_NOERROR) {
        if (position.wType == TIME_SAMPLES) {
            backend_->playedFrames = position.u.sample;
        } else if (position.wType == TIME_BYTES) {
            backend_->playedFrames = position.u.cb / kDeviceFormat.nBlockAlign;
        }
    }
    std::string reason;
    if (result != MMSYSERR_NOERROR) {
        reason = waveOutMessage(result);
    } else if ((backend_->waveHeader.dwFlags & WHDR_DONE) != 0) {
        reason = "the device gave the buffer back before its end";
    } else {
        return true;
    }
    backend_->lost = true;
    failure_ = lossMessage(backend_->playedFrames, reason);
    return false;
}

uint64_t AudioDevice::playedFrames() const {
    return isOpen() ? backend_->playedFrames : 0;
}

void AudioDevice::abandon() {
    static_cast<void>(backend_.release());
}

void AudioDevice::close() {
    if (!isOpen()) {
        return;
    }
    // Stop the device before it lets go of the buffer: a header still
    // playing cannot be unprepared (WAVERR_STILLPLAYING), and memory freed
    // while prepared would be read on. waveOutReset returns the header to
    // us, done; only then is it unprepared, the device closed, and the
    // buffer free to be released by the caller.
    waveOutBreakLoop(backend_->device);
    waveOutReset(backend_->device);
    waveOutUnprepareHeader(backend_->device, &backend_->waveHeader, sizeof(WAVEHDR));
    waveOutClose(backend_->device);
    backend_.reset();
}

}  // namespace Orv
