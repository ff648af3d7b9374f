// The sound device through PortAudio, for every platform without waveOut.

#include <fcntl.h>
#include <portaudio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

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

// The last stretch of the libraries' messages that the report of a fatal
// signal quotes from: their last line fits in it.
constexpr size_t kLastWordsBytes = 1024;

// What the fatal-signal handler below reads; set while the handler is not
// installed (before install, after removal), so it never sees it change.
struct FatalSignalState {
    int capturedFd = -1;  // the libraries' messages, or -1 when shown
    int errorFd = -1;     // the caller's standard error
    const char* phase = "";
    char lastWords[kLastWordsBytes];
};
FatalSignalState fatalSignalState;

constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};
struct sigaction previousFatalActions[std::size(kFatalSignals)];

void writeText(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, text, length);
        if (written <= 0) {
            return;
        }
        text += written;
        length -= size_t(written);
    }
}

void writeText(int fd, const char* text) {
    writeText(fd, text, std::strlen(text));
}

// A library that ends the process while we talk to the device (ALSA asserts
// on a broken configuration) would do so in silence, its own last line hidden
// with the rest: one line of ours says so, with that last line. Only
// async-signal-safe calls here.
extern "C" void reportFatalSignal(int signalNumber, siginfo_t* info, void*) {
    FatalSignalState& state = fatalSignalState;
    writeText(state.errorFd, "orvaly: the sound library ended the program (");
    writeText(state.errorFd, signalNumber == SIGABRT ? "it aborted" : "a fatal signal");
    writeText(state.errorFd, ") while ");
    writeText(state.errorFd, state.phase);
    bool quoted = false;
    if (state.capturedFd >= 0) {
        const off_t end = lseek(state.capturedFd, 0, SEEK_END);
        const off_t start = end > off_t(kLastWordsBytes) ? end - off_t(kLastWordsBytes) : 0;
        const ssize_t got =
            end > 0 ? pread(state.capturedFd, state.lastWords, size_t(end - start), start) : 0;
        ssize_t last = got;
        while (last > 0 &&
               (state.lastWords[last - 1] == '\n' || state.lastWords[last - 1] == '\r')) {
            --last;
        }
        ssize_t first = last;
        while (first > 0 && state.lastWords[first - 1] != '\n') {
            --first;
        }
        if (last > first) {
            writeText(state.errorFd, "; its last message: ");
            writeText(state.errorFd, state.lastWords + first, size_t(last - first));
            quoted = true;
        }
    }
    if (!quoted && state.capturedFd >= 0) {
        writeText(state.errorFd, kAudioDebugHint);
    }
    writeText(state.errorFd, "\n");
    // A library's abort is its way of refusing the device: the exit status
    // of a device that cannot be used, not a crash.
    if (signalNumber == SIGABRT) {
        _exit(1);
    }
    // The action there was before ends the process as it would have: a
    // fault recurs on return, a sent signal is raised again.
    for (size_t index = 0; index < std::size(kFatalSignals); ++index) {
        if (kFatalSignals[index] == signalNumber) {
            sigaction(signalNumber, &previousFatalActions[index], nullptr);
        }
    }
    if (info == nullptr || info->si_code <= 0) {
        raise(signalNumber);
    }
}

// The libraries under PortAudio (ALSA, JACK and their plugins) print their
// own diagnostics on standard error while devices are probed, opened, played
// and closed: about a hundred lines on a machine without sound hardware, a
// few about a JACK server on most others, and PortAudio's own "Expression
// ... failed" lines when a sound server dies during playback. For the
// lifetime of this object, from before the device is opened until it is
// closed, standard error goes to an anonymous file instead (the null device
// where there is none), unless the debug variable is set; our own messages
// are printed after it, from what the calls returned, and the program prints
// nothing else on standard error while the device is open. A fatal signal
// meanwhile is reported on the caller's standard error.
class LibraryDiagnosticsHidden {
public:
    LibraryDiagnosticsHidden() {
        std::fflush(stderr);
        savedError_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (savedError_ < 0) {
            return;
        }
        if (!audioDebugRequested()) {
            int capture = memfd_create("orvaly-sound-library-messages", MFD_CLOEXEC);
            captured_ = capture >= 0;
            if (!captured_) {
                capture = open("/dev/null", O_WRONLY | O_CLOEXEC);
            }
            if (capture >= 0 && dup2(capture, STDERR_FILENO) >= 0) {
                redirected_ = true;
            }
            if (capture >= 0 && !(captured_ && redirected_)) {
                close(capture);
            }
            if (captured_ && redirected_) {
                capturedFd_ = capture;
            }
        }
        fatalSignalState.capturedFd = capturedFd_;
        fatalSignalState.errorFd = savedError_;
        fatalSignalState.phase = "opening the sound device";
        for (size_t index = 0; index < std::size(kFatalSignals); ++index) {
            struct sigaction action {};
            action.sa_sigaction = reportFatalSignal;
            action.sa_flags = SA_SIGINFO;
            sigfillset(&action.sa_mask);
            sigaction(kFatalSignals[index], &action, &previousFatalActions[index]);
        }
    }
    ~LibraryDiagnosticsHidden() {
        if (savedError_ < 0) {
            return;
        }
        for (size_t index = 0; index < std::size(kFatalSignals); ++index) {
            sigaction(kFatalSignals[index], &previousFatalActions[index], nullptr);
        }
        if (redirected_) {
            std::fflush(stderr);
            dup2(savedError_, STDERR_FILENO);
        }
        close(savedError_);
        if (capturedFd_ >= 0) {
            close(capturedFd_);
        }
    }
    LibraryDiagnosticsHidden(const LibraryDiagnosticsHidden&) = delete;
    LibraryDiagnosticsHidden& operator=(const LibraryDiagnosticsHidden&) = delete;

    // What the device is doing, for the report of a fatal signal: a phrase
    // that follows "while", a string that lives as long as the program.
    static void setPhase(const char* phase) { fatalSignalState.phase = phase; }

private:
    int savedError_ = -1;
    int capturedFd_ = -1;
    bool captured_ = false;
    bool redirected_ = false;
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
    // From before Pa_Initialize until after Pa_Terminate.
    std::unique_ptr<LibraryDiagnosticsHidden> quiet;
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
    auto quiet = std::make_unique<LibraryDiagnosticsHidden>();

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
    LibraryDiagnosticsHidden::setPhase("playing");
    backend->quiet = std::move(quiet);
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

uint64_t AudioDevice::playedFrames() const {
    return isOpen() ? backend_->buffer->playedFloats() / kChannels : 0;
}

void AudioDevice::abandon() {
    if (isOpen()) {
        backend_->quiet.reset();  // standard error is the caller's again
        static_cast<void>(backend_.release());
    }
}

void AudioDevice::close() {
    if (!isOpen()) {
        return;
    }
    LibraryDiagnosticsHidden::setPhase("closing the sound device");
    // Abort rather than drain: playback ends where it is, and the callback has
    // returned for good before the buffer it reads can be released.
    Pa_AbortStream(backend_->stream);
    Pa_CloseStream(backend_->stream);
    Pa_Terminate();
    backend_.reset();
}

}  // namespace Orv
