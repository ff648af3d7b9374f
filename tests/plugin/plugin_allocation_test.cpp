// Counts every heap allocation in this program, the plugin's module
// included (it takes the program's operator new), to prove that run
// allocates nothing once the plugin is instantiated.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>

#include "plugin/lv2_host.h"
#include "plugin/song_messages.h"
#include "song/song_data.h"
#include "support/counting_new.h"

namespace Orv::Testing {
namespace {

// At the engine's rate, and at a host's rate through the converter; under
// each preset's set-up (the General MIDI one has all sixteen tracks).
class PluginRunAt : public testing::TestWithParam<std::tuple<double, const char*>> {};

TEST_P(PluginRunAt, AllocatesNothing) {
    const double rate = std::get<0>(GetParam());
    Lv2Host host(rate);
    host.restorePreset(std::get<1>(GetParam()));
    // activate builds the tracks anew inside the module (eight voices and
    // the effect chain of each): the count must see the module's calls.
    const long beforeActivation = allocationCount.load();
    lilv_instance_deactivate(host.instance());
    lilv_instance_activate(host.instance());
    ASSERT_GT(allocationCount.load() - beforeActivation, 88);

    // The built-in song's first 12 000 ticks (every part but the saw bass
    // plays from tick 9600), with strokes on channel 10 that wait to ring,
    // program changes, the transport's position in every block of varying
    // size, the volume changing and the timing switched between exact and
    // live.
    const Song song = decodeSong(builtInSongStream());
    host.tempoBpm = float(song.tempo);
    std::vector<TimedMessage> messages = messagesOf(song);
    const uint64_t frames = uint64_t(samplesPerTick(song.tempo)) * 12000;
    for (uint64_t frame = 0; frame < frames; frame += 997) {
        messages.push_back({frame, {Midi::kNoteOn | Midi::kDrumChannel, 42, 90}, 3});
        messages.push_back({frame + 5, {Midi::kNoteOff | Midi::kDrumChannel, 42, 0}, 3});
        messages.push_back({frame, {Midi::kProgramChange | 13, uint8_t(frame / 997 % 128), 0}, 2});
    }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const TimedMessage& a, const TimedMessage& b) {
                         return a.frame < b.frame;
                     });
    const uint32_t sizes[] = {1, 64, 511, 4096, 300, 0, 2};

    const long before = allocationCount.load();
    std::size_t next = 0;
    uint64_t start = 0;
    for (std::size_t block = 0; start < frames; ++block) {
        const uint32_t size = sizes[block % std::size(sizes)];
        // The volume moves, mid-ramp too, to silence and out of range.
        const float volumes[] = {
            0.0f, -6.0f, -60.0f, 12.0f, 100.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()};
        host.volumeDecibels = volumes[block / 5 % std::size(volumes)];
        // Exact and live timing in turns, with notes sounding at each change.
        host.timing = block / 400 % 2 == 0 ? 0.0f : 1.0f;
        // Positions by beat, and by timeline frame as Ardour sends them.
        if (block % 2 == 0) {
            host.position(0, double(start) / rate * song.tempo / 60.0, song.tempo);
        } else {
            host.timelinePosition(0, int64_t(start), 1.0f, song.tempo);
        }
        while (next < messages.size() && messages[next].frame < start + size) {
            host.message(uint32_t(messages[next].frame - start), messages[next].bytes,
                         messages[next].size);
            ++next;
        }
        host.run(size);
        start += size;
    }
    EXPECT_EQ(allocationCount.load() - before, 0);
}

INSTANTIATE_TEST_SUITE_P(HostRates, PluginRunAt,
                         testing::Combine(testing::Values(44100.0, 48000.0),
                                          testing::Values("urn:orvaly:preset:song",
                                                          "urn:orvaly:preset:gm")),
                         [](const testing::TestParamInfo<std::tuple<double, const char*>>& run) {
                             const std::string preset = std::get<1>(run.param);
                             return std::to_string(int(std::get<0>(run.param))) + "Hz_" +
                                    preset.substr(preset.rfind(':') + 1);
                         });

}  // namespace
}  // namespace Orv::Testing
