// AudioOutput with a fake sound device (fake_audio_device.cpp) and the WAV
// file in a temporary current directory.

#include "output/audio_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "engine/render_loop.h"
#include "fake_audio_device.h"
#include "output/output_sink.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"

namespace Orv {
namespace {

using Testing::CurrentDirectory;
using Testing::fakeDeviceLog;
using Testing::TempDir;
using Calls = std::vector<std::string>;

constexpr uint32_t kDeclaredBytes = 29106000;
constexpr uint32_t kBlockFloats = 324;  // one tick: 162 frames of two floats

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<float> block(float first) {
    std::vector<float> floats(kBlockFloats);
    for (uint32_t k = 0; k < kBlockFloats; ++k) floats[k] = first + float(k) / 1024.0f;
    return floats;
}

// Every test starts from a closed output, a clean fake and its own directory.
class AudioOutputTest : public testing::Test {
protected:
    void SetUp() override {
        fakeDeviceLog() = {};
        AudioOutput::dataSize = kDeclaredBytes;
    }
    void TearDown() override {
        output.close();
        AudioOutput::wavMode = false;
    }

    AudioOutput& output = AudioOutput::instance();
    TempDir dir;
    CurrentDirectory inDir{dir.path};
};

TEST_F(AudioOutputTest, WavModeWritesTheFileInTheCurrentDirectoryAndNeverTheDevice) {
    AudioOutput::wavMode = true;
    ASSERT_TRUE(output.open()) << output.failure();
    EXPECT_TRUE(output.isOpen);
    const auto wav = dir.path / "orvaly_output.wav";
    EXPECT_EQ(std::filesystem::file_size(output.outputFile.writtenPath()), kWavHeaderBytes)
        << "header written at open";
    EXPECT_FALSE(std::filesystem::exists(wav)) << "the name is taken only by the complete file";

    const std::vector<float> first = block(-0.5f);
    const std::vector<float> second = block(0.25f);
    output.write(first);
    output.write(second);
    ASSERT_TRUE(output.finish()) << output.failure();

    // In place, complete and valid before close: 648 bytes per block.
    const std::vector<uint8_t> bytes = readBytes(wav);
    ASSERT_EQ(bytes.size(), kWavHeaderBytes + 2 * 648);
    const WavHeader header = wavHeader(2 * 648);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    std::vector<uint8_t> data(2 * 648);
    wavEncode(first.data(), kBlockFloats, data.data());
    wavEncode(second.data(), kBlockFloats, data.data() + 648);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + kWavHeaderBytes));

    EXPECT_FALSE(output.startPlayback());
    output.close();
    EXPECT_FALSE(output.isOpen);
    EXPECT_EQ(readBytes(wav), bytes);
    EXPECT_EQ(fakeDeviceLog().calls, Calls{});
    EXPECT_EQ(output.failure(), "");
}

TEST_F(AudioOutputTest, WavModeReportsAFileThatCannotBeWritten) {
    struct Case {
        const char* name;
        void (*prepare)();
        const char* failure;
    };
    const Case cases[] = {
        {"a directory in the way", [] { std::filesystem::create_directory("orvaly_output.wav"); },
         "cannot create orvaly_output.wav: "},
#ifndef _WIN32
        {"a full disk", [] { std::filesystem::create_symlink("/dev/full", "orvaly_output.wav"); },
         "cannot write orvaly_output.wav: No space left on device"},
#endif
    };
    AudioOutput::wavMode = true;
    for (const Case& c : cases) {
        std::filesystem::remove_all("orvaly_output.wav");
        c.prepare();
        EXPECT_FALSE(output.open()) << c.name;
        EXPECT_FALSE(output.isOpen) << c.name;
        // The reason after the colon is the system's wording.
        EXPECT_EQ(output.failure().rfind(c.failure, 0), 0u) << c.name << ": " << output.failure();
        output.close();
    }
}

TEST_F(AudioOutputTest, DeviceModePlaysTheBufferTheBlocksGoInto) {
    ASSERT_TRUE(output.open()) << output.failure();
    EXPECT_TRUE(output.isOpen);
    EXPECT_EQ(fakeDeviceLog().calls, Calls{"open"});
    EXPECT_EQ(fakeDeviceLog().buffer, &output.playbackBuffer);
    EXPECT_TRUE(output.playbackBuffer.isAllocated());
    EXPECT_FALSE(std::filesystem::exists(dir.path / "orvaly_output.wav"));

    std::vector<std::vector<float>> blocks;
    for (int b = 0; b < 5; ++b) {
        blocks.push_back(block(float(b + 1)));
        output.write(blocks.back());
    }
    ASSERT_TRUE(output.startPlayback());
    EXPECT_EQ(fakeDeviceLog().calls, (Calls{"open", "start"}));
    EXPECT_EQ(output.playbackBuffer.writtenFloats.load(), 5 * kBlockFloats);
    for (uint32_t b = 0; b < 5; ++b) {
        EXPECT_TRUE(std::equal(blocks[b].begin(), blocks[b].end(),
                               output.playbackBuffer.data() + b * kBlockFloats))
            << "block " << b;
    }

    // After finish the device may play past the last block without an underrun.
    ASSERT_TRUE(output.finish());
    std::vector<float> played(8 * kBlockFloats);
    output.playbackBuffer.read(played.data(), uint32_t(played.size()));
    EXPECT_EQ(output.underrunCount(), 0u);
    EXPECT_EQ(played[5 * kBlockFloats], 0.0f);

    output.close();
    EXPECT_FALSE(output.isOpen);
    EXPECT_EQ(fakeDeviceLog().calls, (Calls{"open", "start", "close"}));
    EXPECT_FALSE(output.playbackBuffer.isAllocated());
    EXPECT_EQ(output.playbackBuffer.writtenFloats.load(), 0u);
}

// A device that takes a stretch of the buffer the moment it starts is
// started only once that stretch is rendered, or by finish if the song ends
// first; until then a request to start is pending, not refused. Either way
// the stretch it takes at the start is song or final silence, never an
// underrun.
TEST_F(AudioOutputTest, DeviceThatAsksForALeadStartsOnceTheLeadIsRendered) {
    struct Case {
        const char* name;
        int blocksInSong;
        int blocksBeforeStart;  // written when startPlayback is called
        int leadBlocks;         // the device's startLeadFloats, in blocks
        int startedAfterBlock;  // the write that starts it; -1: finish does
    };
    const Case cases[] = {
        {"no lead: at the request", 8, 5, 0, 4},
        {"lead already rendered: at the request", 8, 5, 3, 4},
        {"lead reached later: by the write that completes it", 12, 5, 9, 8},
        {"song shorter than the lead: by finish", 8, 5, 20, -1},
    };
    const std::vector<float> samples = block(0.5f);
    for (const Case& c : cases) {
        fakeDeviceLog() = {};
        fakeDeviceLog().startLeadFloats = uint32_t(c.leadBlocks) * kBlockFloats;
        fakeDeviceLog().takesLeadAtStart = true;
        ASSERT_TRUE(output.open()) << c.name;
        int startedAfter = -2;
        for (int b = 0; b < c.blocksInSong; ++b) {
            output.write(samples);
            if (b + 1 == c.blocksBeforeStart) {
                EXPECT_TRUE(output.startPlayback()) << c.name;
            }
            if (startedAfter == -2 && fakeDeviceLog().calls.size() == 2) {
                startedAfter = b;
            }
        }
        EXPECT_TRUE(output.finish()) << c.name;
        if (startedAfter == -2 && fakeDeviceLog().calls.size() == 2) {
            startedAfter = -1;
        }
        EXPECT_EQ(startedAfter, c.startedAfterBlock) << c.name;
        EXPECT_EQ(output.underrunCount(), 0u) << c.name;
        output.close();
        EXPECT_EQ(fakeDeviceLog().calls, (Calls{"open", "start", "close"}))
            << c.name << ": started once";
    }
}

// The player's whole path: the tick loop feeds the output through its sink,
// which starts the device once, with the first five ticks in the buffer; in
// WAV mode the same loop writes the file and never reaches a device.
TEST_F(AudioOutputTest, TheTickLoopStartsTheDeviceOnceFiveTicksAreInTheBuffer) {
    for (const bool wav : {false, true}) {
        fakeDeviceLog() = {};
        AudioOutput::wavMode = wav;
        ASSERT_TRUE(output.open()) << output.failure();
        auto tracks = std::make_unique<TrackTable>();
        const Song song = decodeSong(Testing::StreamBuilder(0, 170).bytes);  // 1024 silent ticks
        Sequencer sequencer(*tracks, song);
        OutputSink sink(output);
        renderSong(sequencer, sink);
        ASSERT_TRUE(output.finish()) << output.failure();
        if (wav) {
            EXPECT_EQ(fakeDeviceLog().calls, Calls{});
            EXPECT_EQ(std::filesystem::file_size(dir.path / "orvaly_output.wav"),
                      kWavHeaderBytes + 1024 * 648);
        } else {
            EXPECT_EQ(fakeDeviceLog().calls, (Calls{"open", "start"}));
            EXPECT_EQ(fakeDeviceLog().floatsWrittenAtStart, 5 * kBlockFloats);
            EXPECT_EQ(output.playbackBuffer.writtenFloats.load(), 1024 * kBlockFloats);
        }
        output.close();
    }
}

TEST_F(AudioOutputTest, CloseOfAnOutputNeverOpenedMakesNoDeviceCall) {
    output.close();
    EXPECT_FALSE(output.isOpen);
    EXPECT_EQ(fakeDeviceLog().calls, Calls{});
}

TEST_F(AudioOutputTest, DeviceThatCannotBeOpenedIsAnErrorThatPointsToWavMode) {
    fakeDeviceLog().refuseOpen = true;
    EXPECT_FALSE(output.open());
    EXPECT_FALSE(output.isOpen);
    EXPECT_FALSE(output.playbackBuffer.isAllocated()) << "the buffer goes with the failed device";
    EXPECT_EQ(output.failure(),
              "no sound output device is available; \"orvaly -wav\" writes the song to "
              "orvaly_output.wav instead");
    output.close();
    EXPECT_EQ(fakeDeviceLog().calls, Calls{"open"});
}

TEST_F(AudioOutputTest, DeviceThatWillNotStartFailsTheFinish) {
    fakeDeviceLog().refuseStart = true;
    ASSERT_TRUE(output.open());
    const std::vector<float> samples = block(1.0f);
    output.write(samples);
    EXPECT_FALSE(output.startPlayback());
    EXPECT_FALSE(output.finish());
    EXPECT_EQ(
        output.failure(),
        "cannot start playback on the sound device: refused; \"orvaly -wav\" writes the song to "
        "orvaly_output.wav instead");
    output.close();
    EXPECT_EQ(fakeDeviceLog().calls, (Calls{"open", "start", "close"}));
}

TEST_F(AudioOutputTest, DeviceThatStopsPlayingIsReportedWithThePlaceInTheSong) {
    ASSERT_TRUE(output.open());
    const std::vector<float> samples = block(0.5f);
    output.write(samples);
    ASSERT_TRUE(output.startPlayback());
    EXPECT_TRUE(output.devicePlaying(0));

    fakeDeviceLog().stopPlaying = true;  // the fake stops 75.5 s in
    EXPECT_FALSE(output.devicePlaying(100));
    EXPECT_FALSE(output.finish());
    EXPECT_EQ(output.failure(),
              "the sound device stopped playing at 1:15.5 of the song: gone; \"orvaly -wav\" "
              "writes the song to "
              "orvaly_output.wav instead");
    output.close();
    EXPECT_EQ(fakeDeviceLog().calls, (Calls{"open", "start", "close"}));
}

// A stopped sound server leaves the stream open: only the position shows it.
TEST_F(AudioOutputTest, ADeviceWhosePositionStandsStillBeforeTheSongsEndHasStopped) {
    struct Case {
        const char* what;
        uint64_t stuckAtFrames;  // where the position stops moving
        uint32_t stillForMs;
        bool lost;
    };
    constexpr uint64_t kSongFrames = 44100 * 2;
    const Case cases[] = {
        {"a moment's pause", 44100, kDeviceStallMs - 100, false},
        {"a stopped server, 1 s in", 44100, kDeviceStallMs, true},
        {"a stopped server before the first sound", 0, kDeviceStallMs, true},
        {"still after the song's end, in the silence", kSongFrames, 60000, false},
    };
    for (const Case& c : cases) {
        fakeDeviceLog() = {};
        ASSERT_TRUE(output.open());
        const std::vector<float> song(kSongFrames * 2, 0.25f);
        output.write(song);
        ASSERT_TRUE(output.startPlayback());
        ASSERT_TRUE(output.finish());

        // Playing along, the clock near its wrap-around, then standing still.
        uint32_t nowMs = 0xFFFFF000u;
        for (uint64_t frames = 0; frames < c.stuckAtFrames; frames += 4410, nowMs += 100) {
            fakeDeviceLog().playedFrames = frames;
            ASSERT_TRUE(output.devicePlaying(nowMs)) << c.what;
        }
        fakeDeviceLog().playedFrames = c.stuckAtFrames;
        EXPECT_TRUE(output.devicePlaying(nowMs)) << c.what;
        // Polled every 100 ms, as the player's wait does.
        for (uint32_t stillMs = 100; stillMs < c.stillForMs; stillMs += 100) {
            ASSERT_TRUE(output.devicePlaying(nowMs + stillMs)) << c.what << " at " << stillMs;
        }
        EXPECT_EQ(output.devicePlaying(nowMs + c.stillForMs), !c.lost) << c.what;
        if (c.lost) {
            EXPECT_EQ(output.failure().rfind("the sound device stopped playing at 0:0" +
                                                 std::to_string(c.stuckAtFrames / 44100) +
                                                 ".0 of the song: it has played nothing for 4 s",
                                             0),
                      0u)
                << output.failure();
            EXPECT_FALSE(output.devicePlaying(nowMs + c.stillForMs + 100)) << "and stays lost";
        }
        output.close();
        EXPECT_EQ(fakeDeviceLog().calls, (Calls{"open", "start", c.lost ? "abandon" : "close"}))
            << c.what << ": a device that does not answer is not waited for";
    }
}

// Stopped itself (Ctrl+Z), the program sees no time pass between two polls
// while the device's position stood still with it.
TEST_F(AudioOutputTest, AProgramThatWasStoppedItselfDoesNotBlameTheDevice) {
    ASSERT_TRUE(output.open());
    const std::vector<float> song(44100 * 4, 0.25f);
    output.write(song);
    ASSERT_TRUE(output.startPlayback());
    ASSERT_TRUE(output.finish());
    fakeDeviceLog().playedFrames = 4410;
    EXPECT_TRUE(output.devicePlaying(1000));
    EXPECT_TRUE(output.devicePlaying(1000 + 60000)) << "a minute later, the first poll";
    for (uint32_t stillMs = 100; stillMs < kDeviceStallMs; stillMs += 100) {
        ASSERT_TRUE(output.devicePlaying(1000 + 60000 + stillMs)) << stillMs;
    }
    EXPECT_FALSE(output.devicePlaying(1000 + 60000 + kDeviceStallMs))
        << "standing still while the program ran is a stop";
}

TEST_F(AudioOutputTest, WavModeHasNoDeviceToLose) {
    AudioOutput::wavMode = true;
    fakeDeviceLog().stopPlaying = true;
    ASSERT_TRUE(output.open()) << output.failure();
    EXPECT_TRUE(output.devicePlaying(0));
    EXPECT_TRUE(output.finish()) << output.failure();
}

// The address-space limit would also starve the sanitizers' shadow memory.
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Without room for the 600-second buffer the output says so, with its size,
// and never reaches the device.
TEST(AudioOutputDeathTest, ABufferThatCannotBeAllocatedIsAnError) {
    const auto openWithoutRoom = [] {
        // Room for what the process holds now and 64 MB more: far less than the buffer.
        std::ifstream status("/proc/self/status");
        std::string line;
        uint64_t sizeKb = 0;
        while (std::getline(status, line)) {
            if (line.rfind("VmSize:", 0) == 0) sizeKb = std::stoull(line.substr(7));
        }
        const rlim_t bytes = rlim_t(sizeKb + 64 * 1024) * 1024;
        const rlimit limit{bytes, bytes};
        if (sizeKb == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
        AudioOutput& output = AudioOutput::instance();
        AudioOutput::wavMode = false;
        if (output.open()) std::exit(3);
        std::fprintf(stderr, "%s\n", output.failure().c_str());
        std::exit(fakeDeviceLog().calls.empty() ? 0 : 4);
    };
    EXPECT_EXIT(openWithoutRoom(), testing::ExitedWithCode(0),
                "^cannot allocate the 600-second playback buffer \\(211,680,000 bytes\\)\n");
}
#endif

}  // namespace
}  // namespace Orv
