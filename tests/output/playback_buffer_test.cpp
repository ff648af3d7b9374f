#include "output/playback_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace Orv {
namespace {

constexpr uint32_t kCapacity = PlaybackBuffer::kCapacityFloats;

// Float i of the song, for checking what came back; never 0.
float songFloat(uint32_t i) {
    return float(i % 100000 + 1);
}

std::vector<float> songFloats(uint32_t first, uint32_t count) {
    std::vector<float> floats(count);
    for (uint32_t k = 0; k < count; ++k) floats[k] = songFloat(first + k);
    return floats;
}

TEST(PlaybackBuffer, WriteFillsToTheEndDropsTheRestAndKeepsCounting) {
    auto buffer = std::make_unique<PlaybackBuffer>();
    ASSERT_TRUE(buffer->allocate());
    EXPECT_EQ(buffer->data()[kCapacity - 1], 0.0f) << "storage starts silent";

    // Big blocks up to just short of the end, then one that crosses it.
    constexpr uint32_t kBlock = 1 << 20;
    uint32_t written = 0;
    while (kCapacity - written > kBlock) {
        buffer->write(songFloats(written, kBlock));
        written += kBlock;
    }
    const uint32_t crossing = kCapacity - written + 100;
    buffer->write(songFloats(written, crossing));
    EXPECT_EQ(buffer->writtenFloats.load(), kCapacity + 100);
    EXPECT_EQ(buffer->data()[kCapacity - 1], songFloat(kCapacity - 1));
    EXPECT_EQ(buffer->data()[written - 1], songFloat(written - 1));

    // Every later block is dropped whole but counted.
    const std::vector<float> late(324, 7.0f);
    buffer->write(late);
    buffer->write(late);
    EXPECT_EQ(buffer->writtenFloats.load(), kCapacity + 100 + 648);
    EXPECT_EQ(buffer->data()[kCapacity - 1], songFloat(kCapacity - 1));

    buffer->release();
    EXPECT_FALSE(buffer->isAllocated());
    EXPECT_EQ(buffer->writtenFloats.load(), 0u);
}

TEST(PlaybackBuffer, DevicePlaysOnlyPublishedFloatsAndWaitsOutUnderruns) {
    auto buffer = std::make_unique<PlaybackBuffer>();
    ASSERT_TRUE(buffer->allocate());
    // Stand-in for floats the renderer is still copying: they lie beyond
    // writtenFloats, so the device must never play them.
    for (uint32_t i = 0; i < 4096; ++i) buffer->data()[i] = -99.0f;

    buffer->write(songFloats(0, 100));
    std::vector<float> out(64, 5.0f);
    buffer->read(out.data(), 64);
    EXPECT_EQ(out, songFloats(0, 64));

    // Only 36 ready: silence, an underrun, and the position stays put.
    buffer->read(out.data(), 64);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
    EXPECT_EQ(buffer->underrunCount.load(), 1u);

    buffer->write(songFloats(100, 28));
    buffer->read(out.data(), 64);
    EXPECT_EQ(out, songFloats(64, 64));
    EXPECT_EQ(buffer->underrunCount.load(), 1u);

    // Once rendering is done the rest of the buffer plays as it stands
    // (zeros from allocation in a real run) without counting underruns.
    buffer->write(songFloats(128, 10));
    buffer->markRenderingDone();
    buffer->read(out.data(), 64);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 10), songFloats(128, 10));
    EXPECT_EQ(buffer->underrunCount.load(), 1u);

    buffer->release();
    EXPECT_EQ(buffer->underrunCount.load(), 1u) << "the count outlives the storage";
}

TEST(PlaybackBuffer, PlaysSilencePastItsEnd) {
    auto buffer = std::make_unique<PlaybackBuffer>();
    ASSERT_TRUE(buffer->allocate());
    buffer->markRenderingDone();
    // Play the whole silent buffer in device-sized pieces, then a bit more.
    std::vector<float> out(1 << 20);
    for (uint32_t played = 0; played < kCapacity; played += uint32_t(out.size())) {
        buffer->read(out.data(), uint32_t(out.size()));
    }
    buffer->data()[0] = 1.0f;  // would show if the position wrapped
    std::fill(out.begin(), out.end(), 3.0f);
    buffer->read(out.data(), 512);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 512), std::vector<float>(512, 0.0f));
    EXPECT_EQ(buffer->underrunCount.load(), 0u);
}

// The renderer and the device at the same time: the device hears the song in
// order, every float exactly, with silence only where it caught up.
TEST(PlaybackBuffer, DeviceThreadHearsTheSongInOrderWhileItIsWritten) {
    auto buffer = std::make_unique<PlaybackBuffer>();
    ASSERT_TRUE(buffer->allocate());
    constexpr uint32_t kSongFloats = 2'000'000;
    constexpr uint32_t kBlock = 324;
    constexpr uint32_t kCallback = 512;

    // Owned by the device thread until join.
    uint32_t heard = 0;
    uint32_t wrong = 0;
    uint32_t silentCallbacks = 0;
    std::thread device([&] {
        std::vector<float> out(kCallback);
        while (heard < kSongFloats) {
            buffer->read(out.data(), kCallback);
            if (out[0] == 0.0f) {
                ++silentCallbacks;  // started before the song: it catches up at once
                continue;
            }
            for (uint32_t k = 0; k < kCallback && heard < kSongFloats; ++k, ++heard) {
                wrong += out[k] != songFloat(heard);
            }
        }
    });
    const std::vector<float> song = songFloats(0, kSongFloats);
    for (uint32_t first = 0; first < kSongFloats; first += kBlock) {
        buffer->write(std::span(song).subspan(first, std::min(kBlock, kSongFloats - first)));
    }
    buffer->markRenderingDone();
    device.join();

    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(buffer->underrunCount.load(), silentCallbacks)
        << "every silent callback was an underrun";
}

}  // namespace
}  // namespace Orv
