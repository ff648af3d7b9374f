// The sound device through PortAudio, for every platform without waveOut.

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/audio_format.h"
#include "output/audio_device.h"

namespace Orv {

namespace {

// Set to anything but "" or "0", shows what the sound libraries print.
constexpr const char* kAudioDebugVariable = "ORVALY_AUDIO_DEBUG";
constexpr const char* kAudioDebugHint =
    " (ORVALY_AUDIO_DEBUG=1 shows the sound libraries' messages)";

bool audioDebugRequested() {
    const char* value = std::getenv(kAudioDebugVariable);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// The libraries under PortAudio (ALSA, JACK and their plugins) print their
// own diagnostics on standard error while devices are probed, opened and
// closed: about a hundred lines on a machine without sound hardware, a few
// about a JACK server on most others. For the lifetime of this object,
// standard error goes to the null device, unless the debug variable is set;
// our own messages are printed after it, from what the calls returned. The
// program has no other thread that prints while it exists.
class LibraryDiagnosticsHidden {
public:
    LibraryDiagnosticsHidden() {
        if (audioDebugRequested()) {
            return;
        }
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        savedError_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (null < 0 || savedError_ < 0 || dup2(null, STDERR_FILENO) < 0) {
            if (savedError_ >= 0) close(savedError_);
            savedError_ = -1;
        }
        if (null >= 0) close(null);
    }
    ~LibraryDiagnosticsHidden() {
        if (savedError_ >= 0) {
            std::fflush(stderr);
            dup2(savedError_, STDERR_FILENO);
            close(savedError_);
        }
    }
    LibraryDiagnosticsHidden(const LibraryDiagnosticsHidden&) = delete;
    LibraryDiagnosticsHidden& operator=(const LibraryDiagnosticsHidden&) = delete;

private:
    int savedError_ = -1;
};

// PortAudio's text for `error`, with the host API's own where it has one.
std::string errorText(PaError error) {
    std::string text = Pa_GetErrorText(error);
    if (error == paUnanticipatedHostError) {
        const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
        if (host != nullptr && host->errorText != nullptr && host->errorText[0] != '\0') {
            text += std::string(": ") + host->errorText;
        }
    }
    return text;
}

constexpr int kChannels = kChannelsPerFrame;
// The song is rendered far ahead of playback, so a long device buffer costs
// nothing but a later first sound, and it rides out a busy machine that
// keeps the callback thread waiting: with the usual 10 to 35 ms, and even
// with 100 ms, a loaded machine made the device run dry now and then.
constexpr double kLatencySeconds = 0.500;

}  // namespace

struct AudioDevice::Backend {
    PaStream* stream = nullptr;
    PlaybackBuffer* buffer = nullptr;
    std::atomic<uint32_t>* underflowCount = nullptr;
    // Set on PortAudio's thread when the stream stops, by our close or by
    // itself (the host API's thread gave up: the device or server is gone).
    std::atomic<bool> finished{false};
    bool started = false;
    bool lost = false;
};

namespace {

// Runs on PortAudio's thread at the device's pace.
int playFromBuffer(const void*, void* output, unsigned long frameCount,
                   const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags, void* userData) {
    auto* backend = static_cast<AudioDevice::Backend*>(userData);
    if (flags & paOutputUnderflow) {
        backend->underflowCount->fetch_add(1, std::memory_order_relaxed);
    }
    backend->buffer->read(static_cast<float*>(output),
                          static_cast<uint32_t>(frameCount * kChannels));
    return paContinue;
}

void noteFinished(void* userData) {
    static_cast<AudioDevice::Backend*>(userData)->finished.store(true, std::memory_order_release);
}

}  // namespace

AudioDevice::AudioDevice() = default;
AudioDevice::~AudioDevice() {
    close();
}

bool AudioDevice::open(PlaybackBuffer& buffer) {
    close();
    failure_.clear();
    const LibraryDiagnosticsHidden quiet;

    PaError error = Pa_Initialize();
    if (error != paNoError) {
        failure_ = "cannot start PortAudio: " + errorText(error) + kAudioDebugHint;
        return false;
    }
    PaStreamParameters parameters{};
    parameters.device = Pa_GetDefaultOutputDevice();
    if (parameters.device == paNoDevice) {
        Pa_Terminate();
        failure_ =
            std::string(
                "no sound output device is available: no sound card or sound server answered") +
            kAudioDebugHint;
        return false;
    }
    parameters.channelCount = kChannels;
    parameters.sampleFormat = paFloat32;
    parameters.suggestedLatency = kLatencySeconds;

    auto backend = std::make_unique<Backend>();
    backend->buffer = &buffer;
    backend->underflowCount = &underflowCount;
    underflowCount.store(0, std::memory_order_relaxed);
    // paClipOff: samples reach the device as rendered, out-of-range ones included.
    error = Pa_OpenStream(&backend->stream, nullptr, &parameters, double(kFramesPerSecond),
                          paFramesPerBufferUnspecified, paClipOff, playFromBuffer, backend.get());
    if (error != paNoError) {
        Pa_Terminate();
        failure_ =
            "cannot open the default sound output device: " + errorText(error) + kAudioDebugHint;
        return false;
    }
    Pa_SetStreamFinishedCallback(backend->stream, noteFinished);
    // The device fills its whole buffer, the stream's latency, from our
    // callback at once when started: with only a few ticks rendered it would
    // run into the end of the song there. Its lead is that buffer and as much
    // again, so that the start's burst of callbacks stays behind rendering.
    const double latencySeconds = Pa_GetStreamInfo(backend->stream)->outputLatency;
    startLeadFloats_ =
        2 * static_cast<uint32_t>(latencySeconds * double(kFramesPerSecond)) * kChannels;
    backend_ = std::move(backend);
    return true;
}

bool AudioDevice::start() {
    if (!isOpen()) {
        return false;
    }
    const LibraryDiagnosticsHidden quiet;
    const PaError error = Pa_StartStream(backend_->stream);
    if (error != paNoError) {
        failure_ = "cannot start playback on the sound device: " + errorText(error);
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
    // Nothing but close stops this stream: its callback always continues.
    const bool finished = backend_->finished.load(std::memory_order_acquire);
    const PaError active = finished ? 0 : Pa_IsStreamActive(backend_->stream);
    if (active == 1) {
        return true;
    }
    backend_->lost = true;
    const std::string reason =
        active < 0 ? errorText(active) : "the device or its sound server went away";
    failure_ = lossMessage(backend_->buffer->playedFloats() / kChannels, reason);
    return false;
}

void AudioDevice::close() {
    if (!isOpen()) {
        return;
    }
    const LibraryDiagnosticsHidden quiet;
    // Abort rather than drain: playback ends where it is, and the callback has
    // returned for good before the buffer it reads can be released.
    Pa_AbortStream(backend_->stream);
    Pa_CloseStream(backend_->stream);
    Pa_Terminate();
    backend_.reset();
}

}  // namespace Orv
