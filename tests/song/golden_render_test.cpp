// Renders the whole built-in song and compares it with the committed golden
// figures: the SHA-256 of every float the engine produces (little-endian,
// interleaved left, right) and a 32-bit FNV-1a hash per tick, so that a
// mismatch names the first tick that differs.
//
// To accept a new render on purpose, run this test with ORVALY_UPDATE_GOLDEN=1:
// it rewrites both golden files. On a mismatch the actual render is written
// beside the test as song_render_actual.f32 (raw 32-bit float stereo,
// 44 100 Hz) for listening and diffing.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/sequencer.h"
#include "support/built_in_song.h"
#include "support/sha256.h"

namespace Orv {
namespace {

constexpr const char* kGoldenDigestPath = ORVALY_GOLDEN_DIR "/song_render.sha256";
constexpr const char* kGoldenTicksPath = ORVALY_GOLDEN_DIR "/song_ticks.fnv32";

uint32_t fnv1a(const float* samples, std::size_t count) {
    uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &samples[i], 4);
        for (int byte = 0; byte < 4; ++byte) {
            hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 16777619u;
        }
    }
    return hash;
}

void appendLittleEndian(std::vector<uint8_t>& out, const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &samples[i], 4);
        for (int byte = 0; byte < 4; ++byte) out.push_back(uint8_t(bits >> (8 * byte)));
    }
}

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint32_t> decodeTickHashes(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> hashes(bytes.size() / 4);
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        hashes[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                    uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
    }
    return hashes;
}

TEST(GoldenRender, BuiltInSongMatchesTheCommittedRender) {
    Testing::BuiltInSong builtIn;
    Sequencer sequencer(*builtIn.tracks, builtIn.song);

    Testing::Sha256 digest;
    std::vector<uint32_t> tickHashes;
    std::vector<uint8_t> raw;
    uint64_t frames = 0;
    while (!sequencer.finished()) {
        const auto block = sequencer.renderTick();
        raw.clear();
        appendLittleEndian(raw, block.data(), block.size());
        digest.update(raw.data(), raw.size());
        tickHashes.push_back(fnv1a(block.data(), block.size()));
        frames += block.size() / 2;
    }
    EXPECT_EQ(tickHashes.size(), 42089u);
    EXPECT_EQ(frames, 6818418u);
    const std::string actualDigest = digest.hexDigest();

    const char* update = std::getenv("ORVALY_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(kGoldenDigestPath) << actualDigest << "\n";
        std::ofstream ticks(kGoldenTicksPath, std::ios::binary);
        for (uint32_t hash : tickHashes) {
            const uint8_t bytes[4] = {uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16),
                                      uint8_t(hash >> 24)};
            ticks.write(reinterpret_cast<const char*>(bytes), 4);
        }
        GTEST_SKIP() << "golden files rewritten: " << actualDigest;
    }

    const auto goldenText = readFile(kGoldenDigestPath);
    const std::string goldenDigest(goldenText.begin(),
                                   goldenText.begin() +
                                       std::min<std::size_t>(64, goldenText.size()));
    if (goldenDigest == actualDigest) {
        return;
    }
    const std::vector<uint32_t> goldenTicks = decodeTickHashes(readFile(kGoldenTicksPath));
    std::size_t firstDifferent = 0;
    while (firstDifferent < tickHashes.size() && firstDifferent < goldenTicks.size() &&
           tickHashes[firstDifferent] == goldenTicks[firstDifferent]) {
        ++firstDifferent;
    }
    ADD_FAILURE() << "the render differs from the golden render, first at tick " << firstDifferent
                  << " (" << actualDigest << " instead of " << goldenDigest
                  << "); the actual render is in song_render_actual.f32; run with "
                     "ORVALY_UPDATE_GOLDEN=1 to accept it";

    // Render again only to write the actual samples for diffing.
    Testing::BuiltInSong replaySong;
    Sequencer replay(*replaySong.tracks, replaySong.song);
    std::FILE* out = std::fopen("song_render_actual.f32", "wb");
    ASSERT_NE(out, nullptr);
    while (!replay.finished()) {
        const auto block = replay.renderTick();
        raw.clear();
        appendLittleEndian(raw, block.data(), block.size());
        std::fwrite(raw.data(), 1, raw.size(), out);
    }
    std::fclose(out);
}

// Two set-ups in one process must not influence each other: the second
// song's bank draws its noise and pad from a generator of its own, so both
// render the same blocks, tick by tick.
TEST(GoldenRender, TwoSongsInOneProcessRenderTheSameBits) {
    Testing::BuiltInSong first;
    Testing::BuiltInSong second;
    Sequencer firstSequencer(*first.tracks, first.song);
    Sequencer secondSequencer(*second.tracks, second.song);
    while (!firstSequencer.finished()) {
        ASSERT_FALSE(secondSequencer.finished()) << "tick " << firstSequencer.tick();
        const uint32_t tick = firstSequencer.tick();
        const auto a = firstSequencer.renderTick();
        const auto b = secondSequencer.renderTick();
        ASSERT_EQ(a.size(), b.size()) << "tick " << tick;
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size_bytes()), 0)
            << "the second render differs first at tick " << tick;
    }
    EXPECT_TRUE(secondSequencer.finished());
}

}  // namespace
}  // namespace Orv
