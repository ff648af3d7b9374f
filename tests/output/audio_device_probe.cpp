// Plays a known signal through AudioOutput on the real sound device, and
// checks a recording of the device's output against it.
//
//   audio_device_probe play              exit 0 once played, 1 with the
//                                        output's message if it failed
//   audio_device_probe check <file.f32>  exit 0 if the raw float32 stereo
//                                        recording holds the signal
//   audio_device_probe match [--gaps-allowed] <file.f32> <file.wav>
//                                        exit 0 if the recording holds the
//                                        WAV file's song, to its 16 bits;
//                                        --gaps-allowed steps over silent
//                                        gaps where the device ran dry

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/audio_format.h"
#include "engine/render_loop.h"
#include "io/platform_clock.h"
#include "io/wav_format.h"
#include "output/audio_output.h"

namespace {

using Orv::kFramesPerSecond;
constexpr uint32_t kSignalFrames = kFramesPerSecond;  // one second
constexpr uint32_t kBlockFrames = 162;                // one tick of the built-in song
constexpr uint32_t kStartBlock = Orv::kPlaybackStartTick;
// The path converts nothing when every stage is float32 at 44 100 Hz; the
// tolerance only allows for one 16-bit stage should a server insist on it.
constexpr float kTolerance = 1.0f / 16384.0f;

// Left and right differ in pitch and sign, so a swap of channels shows; both
// start at full amplitude, so the first frame marks where the signal begins.
float signal(uint32_t frame, int channel) {
    const double pi = 3.14159265358979323846;
    const double t = double(frame) / kFramesPerSecond;
    return channel == 0 ? float(0.5 * std::cos(2 * pi * 441.0 * t))
                        : float(-0.25 * std::cos(2 * pi * 882.0 * t));
}

int play() {
    Orv::AudioOutput& output = Orv::AudioOutput::instance();
    Orv::AudioOutput::wavMode = false;
    if (!output.open()) {
        std::fprintf(stderr, "orvaly: %s\n", output.failure().c_str());
        output.close();
        return 1;
    }
    std::vector<float> block(2 * kBlockFrames);
    for (uint32_t first = 0, index = 0; first < kSignalFrames; first += kBlockFrames, ++index) {
        for (uint32_t f = 0; f < kBlockFrames; ++f) {
            const uint32_t frame = first + f;
            block[2 * f] = frame < kSignalFrames ? signal(frame, 0) : 0.0f;
            block[2 * f + 1] = frame < kSignalFrames ? signal(frame, 1) : 0.0f;
        }
        output.write(block);
        if (index == kStartBlock && !output.startPlayback()) {
            break;
        }
    }
    const bool finished = output.finish();
    if (finished) {
        // The signal, the device's latency and some silence after it.
        Orv::sleepMs(1800);
    }
    const std::string failure = output.failure();
    output.close();
    if (!finished) {
        std::fprintf(stderr, "orvaly: %s\n", failure.c_str());
        return 1;
    }
    std::printf("played %u frames, %u underruns\n", kSignalFrames,
                unsigned(output.underrunCount()));
    return output.underrunCount() == 0 ? 0 : 1;
}

std::vector<char> readFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

template <typename Sample>
std::vector<Sample> samplesOf(const std::vector<char>& bytes, size_t skipBytes) {
    std::vector<Sample> samples((bytes.size() - std::min(skipBytes, bytes.size())) /
                                sizeof(Sample));
    std::memcpy(samples.data(), bytes.data() + skipBytes, samples.size() * sizeof(Sample));
    return samples;
}

// Index of the first stereo frame with a non-zero sample; the frame count if none.
template <typename Sample>
size_t firstSound(const std::vector<Sample>& samples) {
    size_t frame = 0;
    while (2 * frame + 1 < samples.size() && samples[2 * frame] == 0 &&
           samples[2 * frame + 1] == 0) {
        ++frame;
    }
    return frame;
}

int check(const char* path) {
    const std::vector<float> recording = samplesOf<float>(readFile(path), 0);
    const size_t frames = recording.size() / 2;
    const size_t start = firstSound(recording);
    std::printf("recording: %zu frames, signal from frame %zu\n", frames, start);
    if (frames - start < kSignalFrames) {
        std::fprintf(stderr, "the recording holds %zu frames of the %u played\n", frames - start,
                     kSignalFrames);
        return 1;
    }
    float worst = 0.0f;
    uint32_t worstFrame = 0;
    for (uint32_t frame = 0; frame < kSignalFrames; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            const float error =
                std::fabs(recording[2 * (start + frame) + channel] - signal(frame, channel));
            if (!(error <= worst)) {
                worst = error;
                worstFrame = frame;
            }
        }
    }
    std::printf("largest difference %.9g at frame %u\n", double(worst), worstFrame);
    // After the signal the device plays on into the buffer's silent remainder.
    size_t loudAfter = 0;
    for (size_t i = 2 * (start + kSignalFrames); i < recording.size(); ++i) {
        loudAfter += std::fabs(recording[i]) > kTolerance;
    }
    if (loudAfter > 0) {
        std::fprintf(stderr, "%zu samples after the signal are not silent\n", loudAfter);
    }
    return worst <= kTolerance && loudAfter == 0 ? 0 : 1;
}

// The device plays floats, the file holds them clamped to -1..1 and truncated
// to 16 bits: each recorded float, clamped and scaled, lies within one step
// of the file's sample.
//
// A gap is silence the device played because its stream ran dry, after which
// the song goes on from the frame where it stopped; a loss is song the
// recording skipped. With gapsAllowed, gaps are reported and stepped over:
// the Windows build hands the whole song to the system's mixer in one
// buffer, so a gap there says the machine starved the mixer's thread, not
// that the program played late. Losses and any other departure always fail.
int match(const char* recordingPath, const char* wavPath, bool gapsAllowed) {
    const std::vector<float> recording = samplesOf<float>(readFile(recordingPath), 0);
    const std::vector<int16_t> song = samplesOf<int16_t>(readFile(wavPath), 44);
    const size_t songStart = firstSound(song);
    // The first frame that the file holds as non-zero, so that sound too
    // quiet for 16 bits does not shift the alignment.
    std::vector<int16_t> recordingAs16(recording.size());
    std::transform(recording.begin(), recording.end(), recordingAs16.begin(), Orv::wavSample);
    const size_t recordingStart = firstSound(recordingAs16);
    std::printf(
        "song: %zu frames, sound from frame %zu; recording: %zu frames, sound from frame %zu\n",
        song.size() / 2, songStart, recording.size() / 2, recordingStart);
    if (2 * songStart >= song.size()) {
        // A silent song must come back silent.
        return 2 * recordingStart >= recording.size() ? 0 : 1;
    }
    const size_t songFrames = song.size() / 2;
    const size_t recordingFrames = recording.size() / 2;
    // Recorded float and file sample agree to within one 16-bit step.
    const auto agrees = [&](size_t recordingFrame, size_t songFrame) {
        for (int channel = 0; channel < 2; ++channel) {
            const float played = std::clamp(recording[2 * recordingFrame + channel], -1.0f, 1.0f);
            if (std::fabs(double(played) * 32767.0 - song[2 * songFrame + channel]) >= 1.01) {
                return false;
            }
        }
        return true;
    };
    // Where, within a second, does the song go on?
    constexpr size_t kRun = 64;
    const auto resumesAt = [&](size_t recordingFrame, size_t songFrame) {
        if (recordingFrame + kRun > recordingFrames || songFrame + kRun > songFrames) {
            return false;
        }
        for (size_t k = 0; k < kRun; ++k) {
            if (!agrees(recordingFrame + k, songFrame + k)) {
                return false;
            }
        }
        return true;
    };
    const auto silent = [&](size_t firstFrame, size_t frames) {
        return std::all_of(recording.begin() + std::ptrdiff_t(2 * firstFrame),
                           recording.begin() + std::ptrdiff_t(2 * (firstFrame + frames)),
                           [](float sample) { return sample == 0.0f; });
    };
    size_t songAt = songStart;
    size_t recordingAt = recordingStart;
    size_t gapFrames = 0;
    for (;;) {
        while (songAt < songFrames && recordingAt < recordingFrames && agrees(recordingAt, songAt)) {
            ++songAt;
            ++recordingAt;
        }
        if (songAt == songFrames) {
            std::printf("all %zu frames of the song agree to 16 bits\n", songFrames - songStart);
            if (gapFrames > 0) {
                std::printf("the device ran dry for %zu frames in all\n", gapFrames);
            }
            return 0;
        }
        if (recordingAt == recordingFrames) {
            std::fprintf(stderr, "the recording ends at song frame %zu of %zu\n",
                         songAt - songStart, songFrames - songStart);
            return 1;
        }
        size_t shift = 1;
        while (shift <= kFramesPerSecond && !resumesAt(recordingAt + shift, songAt) &&
               !resumesAt(recordingAt, songAt + shift)) {
            ++shift;
        }
        if (shift > kFramesPerSecond) {
            std::fprintf(stderr, "at song frame %zu the recording departs from the song\n",
                         songAt - songStart);
            return 1;
        }
        if (!resumesAt(recordingAt + shift, songAt)) {
            std::fprintf(stderr, "at song frame %zu the recording lost %zu frames\n",
                         songAt - songStart, shift);
            return 1;
        }
        const bool stepOver = gapsAllowed && silent(recordingAt, shift);
        std::fprintf(stepOver ? stdout : stderr,
                     "at song frame %zu the recording has a gap of %zu frames\n",
                     songAt - songStart, shift);
        if (!stepOver) {
            return 1;
        }
        recordingAt += shift;
        gapFrames += shift;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "play") == 0) {
        return play();
    }
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) {
        return check(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "match") == 0) {
        return match(argv[2], argv[3], false);
    }
    if (argc == 5 && std::strcmp(argv[1], "match") == 0 &&
        std::strcmp(argv[2], "--gaps-allowed") == 0) {
        return match(argv[3], argv[4], true);
    }
    std::fprintf(stderr,
                 "usage: audio_device_probe play | check <recording.f32> | match [--gaps-allowed] "
                 "<recording.f32> <song.wav>\n");
    return 2;
}
