// The sound device through PortAudio, for every platform without waveOut.

#include <portaudio.h>

#include <atomic>

#include "base/audio_format.h"
#include "output/audio_device.h"

namespace Orv {

namespace {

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
};

namespace {

// Runs on PortAudio's thread at the device's pace.
int playFromBuffer(const void*, void* output, unsigned long frameCount, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags flags, void* userData) {
    auto* backend = static_cast<AudioDevice::Backend*>(userData);
    if (flags & paOutputUnderflow) {
        backend->underflowCount->fetch_add(1, std::memory_order_relaxed);
    }
    backend->buffer->read(static_cast<float*>(output), static_cast<uint32_t>(frameCount * kChannels));
    return paContinue;
}

}  // namespace

AudioDevice::AudioDevice() = default;
AudioDevice::~AudioDevice() { close(); }

bool AudioDevice::open(PlaybackBuffer& buffer) {
    close();
    failure_.clear();

    PaError error = Pa_Initialize();
    if (error != paNoError) {
        failure_ = std::string("cannot start PortAudio: ") + Pa_GetErrorText(error);
        return false;
    }
    PaStreamParameters parameters{};
    parameters.device = Pa_GetDefaultOutputDevice();
    if (parameters.device == paNoDevice) {
        Pa_Terminate();
        failure_ = "no sound output device is available";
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
    error = Pa_OpenStream(&backend->stream, nullptr, &parameters, double(kFramesPerSecond), paFramesPerBufferUnspecified,
                          paClipOff, playFromBuffer, backend.get());
    if (error != paNoError) {
        Pa_Terminate();
        failure_ = std::string("cannot open the default sound output device: ") + Pa_GetErrorText(error);
        return false;
    }
    // The device fills its whole buffer, the stream's latency, from our
    // callback at once when started: with only a few ticks rendered it would
    // run into the end of the song there. Its lead is that buffer and as much
    // again, so that the start's burst of callbacks stays behind rendering.
    const double latencySeconds = Pa_GetStreamInfo(backend->stream)->outputLatency;
    startLeadFloats_ = 2 * static_cast<uint32_t>(latencySeconds * double(kFramesPerSecond)) * kChannels;
    backend_ = std::move(backend);
    return true;
}

bool AudioDevice::start() {
    if (!isOpen()) {
        return false;
    }
    const PaError error = Pa_StartStream(backend_->stream);
    if (error != paNoError) {
        failure_ = std::string("cannot start playback on the sound device: ") + Pa_GetErrorText(error);
        return false;
    }
    return true;
}

void AudioDevice::close() {
    if (!isOpen()) {
        return;
    }
    // Abort rather than drain: playback ends where it is, and the callback has
    // returned for good before the buffer it reads can be released.
    Pa_AbortStream(backend_->stream);
    Pa_CloseStream(backend_->stream);
    Pa_Terminate();
    backend_.reset();
}

}  // namespace Orv
