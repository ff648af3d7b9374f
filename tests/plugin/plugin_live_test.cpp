// Live timing, as a musician plays from a keyboard: a key sounds within
// the latency the plugin reports, at most 64 frames at 44.1 kHz, and keys
// struck at equal spacing sound at equal spacing within a millisecond.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "midi/midi_file.h"
#include "plugin/lv2_host.h"

namespace Orv::Testing {
namespace {

constexpr uint32_t kBlockFrames = 64;

// A host in live timing from its activation, as a musician sets it.
struct LiveHost {
    LiveHost() {
        host.timing = 1.0f;
        host.reactivate();
        host.run(0);
    }
    Lv2Host host;
};

// Frames from a piano key struck (channel 1, the plucks' saw, whose first
// frame is not 0) at `keyFrame` to the first frame that is not silent.
uint64_t keyToSoundFrames(uint64_t keyFrame, float& reportedLatency) {
    LiveHost live;
    reportedLatency = live.host.latencyFrames;
    for (uint64_t start = 0;; start += kBlockFrames) {
        if (keyFrame >= start && keyFrame < start + kBlockFrames) {
            const uint8_t on[] = {Midi::kNoteOn, 72, 100};
            live.host.message(uint32_t(keyFrame - start), on, 3);
        }
        live.host.run(kBlockFrames);
        for (uint32_t i = 0; i < kBlockFrames; ++i) {
            if (live.host.left()[i] != 0.0f) {
                return start + i - keyFrame;
            }
        }
        if (start > keyFrame + 44100) {
            return UINT64_MAX;  // never sounded
        }
    }
}

TEST(PluginLive, AKeySoundsWithinTheReportedLatencyAndEqualSpacingStays) {
    std::vector<uint64_t> delays;
    // Keys 1103 frames apart (25 ms): every offset within a block and
    // within a tick of the live grid comes round.
    for (uint64_t key = 0; key < 24; ++key) {
        float reported = 0.0f;
        const uint64_t delay = keyToSoundFrames(3000 + key * 1103, reported);
        SCOPED_TRACE(key);
        EXPECT_LE(reported, 64.0f);
        EXPECT_LE(double(delay), double(reported));
        delays.push_back(delay);
    }
    const auto [fastest, slowest] = std::minmax_element(delays.begin(), delays.end());
    EXPECT_LE(double(*slowest - *fastest), 44.1) << "keys moved by more than 1 ms";
}

TEST(PluginLive, ExactTimingIsTheDefaultAndReportsItsLatency) {
    Lv2Host host;
    host.run(0);
    EXPECT_EQ(host.latencyFrames, 2048.0f);
    host.timing = 1.0f;
    host.run(64);
    EXPECT_EQ(host.latencyFrames, 32.0f);
    host.timing = 7.5f;  // held to its range: live
    host.run(64);
    EXPECT_EQ(host.latencyFrames, 32.0f);
    host.timing = 0.0f;
    host.run(64);
    EXPECT_EQ(host.latencyFrames, 2048.0f);
}

}  // namespace
}  // namespace Orv::Testing
