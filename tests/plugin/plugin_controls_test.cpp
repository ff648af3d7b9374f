// The control ports as a host may set them: every value held to the range
// the bundle declares, NaN and infinities ignored (the last good value
// stays), the volume's lowest setting silent, unity untouched, and a
// change of volume gliding rather than stepping.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "midi/midi_file.h"
#include "midi/roles.h"
#include "plugin/lv2_host.h"
#include "song/song_setup.h"
#include "support/same_samples.h"

namespace Orv::Testing {
namespace {

constexpr uint32_t kBlockFrames = 64;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct Output {
    std::vector<float> left;
    std::vector<float> right;
    uint32_t latencyFrames = 0;
};

// `frames` frames after the reported latency, in blocks of 64, with
// control(host, block) setting the ports before each block and
// messages(host, frame) adding the block's events.
Output play(double rate, uint32_t frames, const std::function<void(Lv2Host&, uint64_t)>& control,
            const std::function<void(Lv2Host&, uint64_t)>& messages) {
    Lv2Host host(rate);
    host.run(0);
    Output out;
    out.latencyFrames = uint32_t(host.latencyFrames);
    const uint64_t total = out.latencyFrames + uint64_t(frames);
    for (uint64_t start = 0, block = 0; start < total; start += kBlockFrames, ++block) {
        control(host, block);
        messages(host, start);
        host.run(kBlockFrames);
        out.left.insert(out.left.end(), host.left(), host.left() + kBlockFrames);
        out.right.insert(out.right.end(), host.right(), host.right() + kBlockFrames);
    }
    return out;
}

// The lead (a sine) struck at frame 0 on its channel, key 81: 880 Hz, held.
void leadNote(Lv2Host& host, uint64_t start) {
    if (start == 0) {
        const uint8_t on[] = {uint8_t(Midi::kNoteOn | Midi::channelOf(kLeadTrack)), 81, 127};
        host.message(0, on, 3);
    }
}

// Notes off the tempo grid, whose ticks the tempo decides: the lead and the
// snare struck and released at frames no tempo's ticks share.
void notesOffTheGrid(Lv2Host& host, uint64_t start) {
    const uint8_t lead = uint8_t(Midi::channelOf(kLeadTrack));
    const uint8_t snare = uint8_t(Midi::channelOf(kSnareTrack));
    for (uint64_t frame = 3001; frame < 40000; frame += 4409) {
        if (frame >= start && frame < start + kBlockFrames) {
            const auto offset = uint32_t(frame - start);
            const uint8_t on[] = {uint8_t(Midi::kNoteOn | lead), uint8_t(70 + frame % 12), 100};
            const uint8_t off[] = {uint8_t(Midi::kNoteOff | lead), uint8_t(70 + frame % 12), 0};
            const uint8_t stroke[] = {uint8_t(Midi::kNoteOn | snare), 57, 110};
            host.message(offset, on, 3);
            host.message(offset, stroke, 3);
            host.message(offset + 1, off, 3);
        }
    }
}

bool allFinite(const Output& out) {
    const auto finite = [](float sample) { return std::isfinite(sample); };
    return std::all_of(out.left.begin(), out.left.end(), finite) &&
           std::all_of(out.right.begin(), out.right.end(), finite);
}

TEST(PluginControls, DeclaredRanges) {
    // The ranges the plugin holds the controls to, as the tests below
    // assume them: what a host shows and sends.
    Lv2Host host;
    const Lv2Host::Range volume = host.portRange("volume");
    EXPECT_EQ(volume.minimum, -60.0f);
    EXPECT_EQ(volume.maximum, 12.0f);
    EXPECT_EQ(volume.defaultValue, 0.0f);
    const Lv2Host::Range tempo = host.portRange("tempo");
    EXPECT_EQ(tempo.minimum, 20.0f);
    EXPECT_EQ(tempo.maximum, 400.0f);
    EXPECT_EQ(tempo.defaultValue, 120.0f);
}

// The volume set to -6 dB for the first block, then to the case's value
// for good: the output is the unity output times the gain of the value
// held to -60..+12 (the bottom silent), or of -6 dB where the value is NaN
// or infinite. 0 dB gives the unity floats bit for bit.
TEST(PluginControls, VolumeHeldToItsRange) {
    struct Case {
        const char* name;
        float value;
        float expectedDecibels;  // -60: silence
    };
    const Case cases[] = {
        {"NaN", kNaN, -6.0f},
        {"+inf", kInfinity, -6.0f},
        {"-inf", -kInfinity, -6.0f},
        {"1e9", 1e9f, 12.0f},
        {"above the range", 100.0f, 12.0f},
        {"just above", 12.5f, 12.0f},
        {"the maximum", 12.0f, 12.0f},
        {"within", 3.5f, 3.5f},
        {"unity", 0.0f, 0.0f},
        {"just above the minimum", -59.0f, -59.0f},
        {"the minimum", -60.0f, -60.0f},
        {"below the range", -100.0f, -60.0f},
        {"-1e9", -1e9f, -60.0f},
    };
    constexpr uint32_t kFrames = 8820;  // 0.2 s
    const Output unity = play(
        44100.0, kFrames, [](Lv2Host&, uint64_t) {}, leadNote);
    ASSERT_TRUE(allFinite(unity));
    float peak = 0.0f;
    for (float sample : unity.left) peak = std::max(peak, std::fabs(sample));
    ASSERT_GT(peak, 0.05f);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Output out = play(
            44100.0, kFrames,
            [&c](Lv2Host& host, uint64_t block) {
                host.volumeDecibels = block == 0 ? -6.0f : c.value;
            },
            leadNote);
        ASSERT_TRUE(allFinite(out));
        // The level has settled (its ramp ends within the latency).
        const std::size_t first = out.latencyFrames;
        if (c.expectedDecibels == -60.0f) {
            for (std::size_t i = first; i < out.left.size(); ++i) {
                ASSERT_TRUE(out.left[i] == 0.0f && out.right[i] == 0.0f) << "sound at frame " << i;
            }
            continue;
        }
        if (c.expectedDecibels == 0.0f) {
            EXPECT_EQ(firstDifference(out.left.data() + first, unity.left.data() + first,
                                      out.left.size() - first),
                      -1);
            EXPECT_EQ(firstDifference(out.right.data() + first, unity.right.data() + first,
                                      out.right.size() - first),
                      -1);
            continue;
        }
        const double gain = std::pow(10.0, c.expectedDecibels / 20.0);
        double worst = 0.0;
        for (std::size_t i = first; i < out.left.size(); ++i) {
            worst = std::max(worst, std::fabs(out.left[i] - gain * unity.left[i]));
            worst = std::max(worst, std::fabs(out.right[i] - gain * unity.right[i]));
        }
        EXPECT_LE(worst, 1e-6 * gain * peak) << "not the level of " << c.expectedDecibels << " dB";
    }
}

// The tempo set to 100 for the first block (before any tick starts), then
// to the case's value: the notes land on the ticks of the value held to
// 20..400, or of 100 where it is NaN or infinite. (Outside that range the
// ticks grow long enough to make one block cost more than its time, at
// tempo 1, or short enough for 27 562 ticks a beat.)
TEST(PluginControls, TempoHeldToItsRange) {
    struct Case {
        const char* name;
        float value;
        float expectedBpm;
    };
    const Case cases[] = {
        {"NaN", kNaN, 100.0f},      {"+inf", kInfinity, 100.0f}, {"-inf", -kInfinity, 100.0f},
        {"0", 0.0f, 20.0f},         {"-5", -5.0f, 20.0f},        {"just below", 19.0f, 20.0f},
        {"1e30", 1e30f, 400.0f},    {"1e9", 1e9f, 400.0f},       {"just above", 401.0f, 400.0f},
        {"within", 170.0f, 170.0f},
    };
    constexpr uint32_t kFrames = 44100;
    std::vector<std::pair<float, Output>> references;
    const auto reference = [&](float bpm) -> const Output& {
        for (const auto& [tempo, out] : references) {
            if (tempo == bpm) return out;
        }
        references.emplace_back(bpm, play(
                                         44100.0, kFrames,
                                         [bpm](Lv2Host& host, uint64_t) { host.tempoBpm = bpm; },
                                         notesOffTheGrid));
        return references.back().second;
    };
    // The notes' ticks differ between tempos: the comparison can tell them.
    ASSERT_NE(firstDifference(reference(20.0f).left.data(), reference(400.0f).left.data(),
                              reference(20.0f).left.size()),
              -1);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Output out = play(
            44100.0, kFrames,
            [&c](Lv2Host& host, uint64_t block) { host.tempoBpm = block == 0 ? 100.0f : c.value; },
            notesOffTheGrid);
        ASSERT_TRUE(allFinite(out));
        const Output& expected = reference(c.expectedBpm);
        EXPECT_EQ(firstDifference(out.left.data(), expected.left.data(), out.left.size()), -1)
            << "not the ticks of tempo " << c.expectedBpm;
    }
}

// The transport's position as a confused host may send it, in every block
// while the lead sounds: times far off or not numbers, tempos of 0, below
// 0, NaN or infinite, speeds of NaN. The output stays finite and the lead
// keeps sounding.
TEST(PluginControls, HostilePositionsLeaveTheOutputFinite) {
    constexpr double kNaNTime = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfiniteTime = std::numeric_limits<double>::infinity();
    const std::function<void(Lv2Host&, uint64_t)> positions[] = {
        [](Lv2Host& host, uint64_t) { host.position(0, kNaNTime, 120.0); },
        [](Lv2Host& host, uint64_t) { host.position(0, kInfiniteTime, 120.0); },
        [](Lv2Host& host, uint64_t) { host.position(0, -1e300, 120.0); },
        [](Lv2Host& host, uint64_t block) { host.position(0, double(block), kNaNTime); },
        [](Lv2Host& host, uint64_t block) { host.position(0, double(block), 0.0); },
        [](Lv2Host& host, uint64_t block) { host.position(0, double(block), -5.0); },
        [](Lv2Host& host, uint64_t block) { host.position(0, double(block), kInfiniteTime); },
        [](Lv2Host& host, uint64_t block) { host.position(0, double(block), 1e-300); },
        [](Lv2Host& host, uint64_t block) {
            host.timelinePosition(0, int64_t(1) << 60, kNaN, double(block % 3) * 200.0);
        },
        [](Lv2Host& host, uint64_t block) {
            host.timelinePosition(0, (int64_t(1) << 49) - int64_t(block) * 977, 1.0f, 137.0);
        },
        [](Lv2Host& host, uint64_t block) {
            host.timelinePosition(0, -(int64_t(1) << 49) + int64_t(block) * 64, 0.0f, 400.0);
        },
    };
    for (std::size_t row = 0; row < std::size(positions); ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const Output out = play(44100.0, 20000, positions[row], leadNote);
        ASSERT_TRUE(allFinite(out));
        EXPECT_TRUE(std::any_of(out.left.begin(), out.left.end(),
                                [](float sample) { return sample != 0.0f; }));
    }
}

// Steps of the volume while the lead sounds (unity to silence, silence to
// +12 dB, +12 dB to unity) glide: the gain the output shows moves by at
// most a step's size over 2 ms per frame, and reaches its setting within
// 20 ms. So the largest jump from one frame to the next stays within what
// the loudest setting gives the note itself: no click.
TEST(PluginControls, VolumeStepsGlideWithoutAClick) {
    for (double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        const auto blockAt = [rate](double seconds) {
            return uint64_t(seconds * rate) / kBlockFrames;
        };
        const uint64_t firstStep = blockAt(0.1), secondStep = blockAt(0.15),
                       thirdStep = blockAt(0.2);
        const auto frames = uint32_t(0.25 * rate);
        const Output unity = play(
            rate, frames, [](Lv2Host&, uint64_t) {}, leadNote);
        const Output stepped = play(
            rate, frames,
            [&](Lv2Host& host, uint64_t block) {
                // The steps, counted in blocks after the latency.
                const uint64_t latencyBlocks =
                    (unity.latencyFrames + kBlockFrames - 1) / kBlockFrames;
                const uint64_t after = block >= latencyBlocks ? block - latencyBlocks : 0;
                host.volumeDecibels = after < firstStep    ? 0.0f
                                      : after < secondStep ? -60.0f
                                      : after < thirdStep  ? 12.0f
                                                           : 0.0f;
            },
            leadNote);
        ASSERT_EQ(stepped.latencyFrames, unity.latencyFrames);

        const std::size_t first = unity.latencyFrames + std::size_t(0.05 * rate);
        float peak = 0.0f, unityJump = 0.0f, steppedJump = 0.0f;
        for (std::size_t i = first; i < unity.left.size(); ++i) {
            peak = std::max(peak, std::fabs(unity.left[i]));
            unityJump = std::max(unityJump, std::fabs(unity.left[i] - unity.left[i - 1]));
            steppedJump = std::max(steppedJump, std::fabs(stepped.left[i] - stepped.left[i - 1]));
        }
        const double loudest = std::pow(10.0, 12.0 / 20.0);
        const double largestStep = loudest;  // silence to +12 dB
        const double perFrame = largestStep / (0.002 * rate);
        EXPECT_LE(steppedJump, loudest * unityJump + perFrame * peak * 1.01)
            << "a click: a jump of " << steppedJump << " where the note's own is " << unityJump;

        // The gain frame by frame, where the note is loud enough to read it.
        double lastGain = 1.0;
        std::size_t lastFrame = first;
        for (std::size_t i = first; i < unity.left.size(); ++i) {
            if (std::fabs(unity.left[i]) < 0.2f * peak) continue;
            const double gain = double(stepped.left[i]) / double(unity.left[i]);
            ASSERT_LE(std::fabs(gain - lastGain), perFrame * double(i - lastFrame) + 1e-5)
                << "the gain jumps at frame " << i;
            lastGain = gain;
            lastFrame = i;
        }
        // Settled within 20 ms of each step.
        const std::size_t start =
            unity.latencyFrames + (unity.latencyFrames % kBlockFrames == 0
                                       ? 0
                                       : kBlockFrames - unity.latencyFrames % kBlockFrames);
        const struct {
            uint64_t block;
            double gain;
        } settled[] = {{firstStep, 0.0}, {secondStep, loudest}, {thirdStep, 1.0}};
        for (const auto& step : settled) {
            const std::size_t from =
                start + std::size_t(step.block * kBlockFrames) + std::size_t(0.02 * rate);
            for (std::size_t i = from; i < from + 256; ++i) {
                ASSERT_NEAR(stepped.left[i], step.gain * unity.left[i], 1e-6)
                    << "not settled at frame " << i;
            }
        }
    }
}

}  // namespace
}  // namespace Orv::Testing
