#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/audio_format.h"
#include "io/output_file.h"
#include "io/wav_writer.h"
#include "output/audio_device.h"
#include "output/playback_buffer.h"

namespace Orv {

// A device whose play position stands still this long while the song is
// still to be played has stopped: its sound server is stopped or hung.
inline constexpr uint32_t kDeviceStallMs = 4000;
// Polls further apart than this mean that the program itself did not run
// (stopped with Ctrl+Z, a suspended machine): the device's stillness then
// says nothing, and its time starts again.
inline constexpr uint32_t kDevicePollGapMs = 1000;

// The player keeps its output open until this long after rendering began, so
// that the device plays the song out; its WAV header declares as much (in
// 16-bit stereo, 29,106,000 bytes) until finish gives the true size.
inline constexpr uint32_t kPlayWindowSeconds = 165;
inline constexpr uint32_t kPlayWindowWavBytes =
    kPlayWindowSeconds * kFramesPerSecond * kChannelsPerFrame * kWavBytesPerSample;

// The program's one audio output: the WAV file "orvaly_output.wav" in the
// current directory (wavMode), or the sound device playing a 600-second
// buffer that the renderer fills while it plays. The mode is chosen before
// open and does not change.
//
// Failures are reported, never ignored: open, startPlayback and finish
// return false and failure() says what went wrong. write cannot return one,
// because the render loop does not look; a failed write is remembered and
// finish reports it.
class AudioOutput {
public:
    static AudioOutput& instance();

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // WAV mode: creates the file and writes the header declaring dataSize.
    // Device mode: allocates the playback buffer and opens the default output
    // device. Sets isOpen only on success.
    bool open();
    // One block of interleaved floats, left then right; nothing while closed.
    void write(std::span<const float> samples);
    // Device mode: starts the device playing the buffer from its start once
    // the lead it states (AudioDevice::startLeadFloats) is rendered: at once
    // if it is, else from the write that completes it, at the latest from
    // finish. The one place a device's lead is honoured. False only if the
    // device refused to start now.
    bool startPlayback();
    // After the last block. WAV mode: rewrites the header's sizes with the
    // bytes written, flushes, and puts the file in place under its name
    // (until then it is a temporary file beside it), complete and valid.
    // Device mode: lets the device play on into the silent rest of the
    // buffer. Reports any failure since open.
    bool finish();
    // False once a block could not be written: the tick loop stops there
    // rather than render the rest for nothing.
    bool accepting() const { return !wavMode || (wavWriter && !wavWriter->failed()); }
    // Device mode, polled while the device plays, with the caller's clock in
    // milliseconds: false once it has stopped by itself, or once its play
    // position has stood still for kDeviceStallMs before the end of the
    // song, polled at least every kDevicePollGapMs; failure() then says
    // where in the song. True in WAV mode.
    bool devicePlaying(uint32_t nowMs);
    // WAV mode: removes the file if finish did not put it in place. Device
    // mode: stops the device and releases the buffer; a device that stood
    // still is abandoned instead, with its buffer, as it no longer answers.
    void close();

    // "cannot ...: reason", with a hint where one helps; empty if all went well.
    std::string failure() const;
    // Device callbacks that found the song not yet rendered and played silence.
    uint32_t underrunCount() const { return playbackBuffer.underrunCount.load(); }
    // Times the device ran dry although the song was ready (a busy machine).
    uint32_t deviceUnderflowCount() const { return device.underflowCount.load(); }

    static constexpr const char* kWavFileName = kDefaultWavFileName;

    bool isOpen = false;

    static inline bool wavMode = false;
    // Data length in bytes that the WAV header declares at open.
    static inline uint32_t dataSize = 0;

    OutputFile outputFile{kWavFileName};
    std::optional<WavWriter> wavWriter;  // on outputFile, between open and close
    AudioDevice device;
    PlaybackBuffer playbackBuffer;

private:
    AudioOutput() = default;
    bool startWhenLeadRendered();
    bool startDevice();

    // startPlayback was called and the device waits for its lead.
    bool startPending_ = false;
    bool deviceStarted_ = false;

    // The device's play position when last seen to move, and when.
    uint64_t lastPlayedFrames_ = 0;
    uint32_t lastProgressMs_ = 0;
    uint32_t lastPollMs_ = 0;
    bool progressClockRunning_ = false;
    bool deviceStalled_ = false;
    std::string stallFailure_;

    bool createFailed_ = false;
    bool closeFailed_ = false;
    bool deviceFailed_ = false;
    bool outOfMemory_ = false;
};

}  // namespace Orv
