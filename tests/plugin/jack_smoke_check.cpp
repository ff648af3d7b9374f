// Checks a recording of the plugin under JACK (raw 32-bit float frames of
// its left channel) against the plugin's own render of the same strike
// through lilv: the recorded strikes have the pitch and level of a note
// played offline, under the preset the recording was made with if given.
//
//   jack_smoke_check RECORDING.f32 RATE CHANNEL KEY [PRESET_URI]
//
// Prints what it measures; exits 1 when the recording does not match.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "plugin/lv2_host.h"

namespace {

constexpr std::size_t kWindowFrames = 8192;

// The first frame above a tenth of the loudest, or the size for silence.
std::size_t onset(const std::vector<float>& samples) {
    float loudest = 0.0f;
    for (float s : samples) loudest = std::max(loudest, std::fabs(s));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (loudest > 0.0f && std::fabs(samples[i]) >= loudest / 10) return i;
    }
    return samples.size();
}

// The onset of the loudest strike: a strike already under way when the
// recording begins (a loaded machine starts jack_rec late) is quieter than
// a whole one, and echoes are quieter still. From the loudest sample back,
// 64 frames at a time, to the last block whose peak stays above a tenth.
std::size_t loudestStrike(const std::vector<float>& samples) {
    constexpr std::size_t kBlock = 64;
    std::size_t loudestAt = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > std::fabs(samples[loudestAt])) loudestAt = i;
    }
    const float loudest = samples.empty() ? 0.0f : std::fabs(samples[loudestAt]);
    if (loudest == 0.0f) return samples.size();
    const auto blockPeak = [&](std::size_t from) {
        float peak = 0.0f;
        for (std::size_t i = from; i < std::min(from + kBlock, samples.size()); ++i) {
            peak = std::max(peak, std::fabs(samples[i]));
        }
        return peak;
    };
    std::size_t start = loudestAt - loudestAt % kBlock;
    while (start >= kBlock && blockPeak(start - kBlock) >= loudest / 10) start -= kBlock;
    return start;
}

// The strongest frequency (Hann-windowed, 20 Hz to 5 kHz in steps of 1 Hz)
// and the RMS level of the window from `from`.
struct Strike {
    double peakHz;
    double rms;
};
Strike measure(const std::vector<float>& samples, std::size_t from, double rate) {
    std::vector<double> window(kWindowFrames);
    double squares = 0;
    for (std::size_t i = 0; i < kWindowFrames; ++i) {
        const double x = from + i < samples.size() ? samples[from + i] : 0.0;
        squares += x * x;
        window[i] = x * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / kWindowFrames));
    }
    double bestHz = 0, bestPower = -1;
    for (double hz = 20; hz <= 5000; hz += 1) {
        // Goertzel's recurrence for one frequency.
        const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / rate);
        double s1 = 0, s2 = 0;
        for (double x : window) {
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) bestPower = power, bestHz = hz;
    }
    return {bestHz, std::sqrt(squares / kWindowFrames)};
}

std::vector<float> offline(double rate, uint8_t channel, uint8_t key, const char* preset) {
    Orv::Testing::Lv2Host host(rate);
    if (preset != nullptr) {
        host.restorePreset(preset);
    }
    // jack_midiseq strikes every note at velocity 64.
    const uint8_t on[] = {uint8_t(0x90 | channel), key, 64};
    host.message(0, on, 3);
    std::vector<float> left;
    for (int block = 0; block < int(rate) / 1024; ++block) {
        host.run(1024);
        left.insert(left.end(), host.left(), host.left() + 1024);
    }
    return left;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: jack_smoke_check RECORDING.f32 RATE CHANNEL KEY [PRESET_URI]\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::vector<float> recording;
    for (float sample; file.read(reinterpret_cast<char*>(&sample), sizeof sample);) {
        recording.push_back(sample);
    }
    const double rate = std::atof(argv[2]);
    const auto channel = uint8_t(std::atoi(argv[3]));
    const auto key = uint8_t(std::atoi(argv[4]));

    const std::vector<float> reference = offline(rate, channel, key, argc == 6 ? argv[5] : nullptr);
    const Strike expected = measure(reference, onset(reference), rate);
    const std::size_t start = loudestStrike(recording);
    if (start == recording.size()) {
        std::printf("FAILED: the recording is silent\n");
        return 1;
    }
    const Strike recorded = measure(recording, start, rate);
    std::printf("strike at %.3f s: %.0f Hz at %.4f RMS; offline %.0f Hz at %.4f RMS\n",
                double(start) / rate, recorded.peakHz, recorded.rms, expected.peakHz, expected.rms);
    const bool samePitch = std::fabs(recorded.peakHz / expected.peakHz - 1.0) < 0.02;
    const bool sameLevel = std::fabs(20 * std::log10(recorded.rms / expected.rms)) < 1.0;
    std::printf("%s: the strike's pitch\n%s: the strike's level\n", samePitch ? "ok" : "FAILED",
                sameLevel ? "ok" : "FAILED");
    return samePitch && sameLevel ? 0 : 1;
}
