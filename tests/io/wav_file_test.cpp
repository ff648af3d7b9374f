#include "io/wav_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace Orv {
namespace {

using Testing::TempDir;

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

uint32_t sizeField(const std::vector<uint8_t>& bytes, uint32_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

#ifndef _WIN32
// Runs a command and returns what it printed on standard output.
std::string run(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
        pclose(pipe);
    }
    return output;
}
#endif

// Two seconds and a bit of a ramp that runs past both limits, in tick-sized blocks.
std::vector<float> rampBlocks(uint32_t blockCount, uint32_t floatsPerBlock) {
    std::vector<float> samples(size_t(blockCount) * floatsPerBlock);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = float(-1.25 + 2.5 * double(i) / double(samples.size()));
    }
    return samples;
}

TEST(WavFile, HeaderAtOpenDeclaresTheExpectedSizeAndIsOnDisk) {
    TempDir dir;
    const auto path = dir.path / "out.wav";
    WavFile file;
    ASSERT_TRUE(file.open(path.string().c_str(), 29106000));
    const auto header = wavHeader(29106000);
    EXPECT_EQ(readBytes(path), std::vector<uint8_t>(header.begin(), header.end()));
}

TEST(WavFile, FinishRewritesTheSizesWithWhatWasWritten) {
    TempDir dir;
    const auto path = dir.path / "out.wav";
    constexpr uint32_t kBlockFloats = 324;  // one tick: 162 frames, 1296 bytes
    constexpr uint32_t kBlocks = 600;
    const std::vector<float> samples = rampBlocks(kBlocks, kBlockFloats);

    WavFile file;
    ASSERT_TRUE(file.open(path.string().c_str(), 29106000));
    for (uint32_t b = 0; b < kBlocks; ++b) {
        file.write(samples.data() + size_t(b) * kBlockFloats, kBlockFloats);
        EXPECT_EQ(file.dataBytes(), uint64_t(b + 1) * 648) << "after block " << b;
    }
    ASSERT_TRUE(file.finish()) << file.failure();

    // Complete on disk before close.
    const std::vector<uint8_t> bytes = readBytes(path);
    const uint32_t dataBytes = kBlocks * 648;
    ASSERT_EQ(bytes.size(), kWavHeaderBytes + dataBytes);
    const auto expectedHeader = wavHeader(dataBytes);
    EXPECT_TRUE(std::equal(expectedHeader.begin(), expectedHeader.end(), bytes.begin()));
    EXPECT_EQ(sizeField(bytes, kWavRiffSizeOffset), dataBytes + 36);
    EXPECT_EQ(sizeField(bytes, kWavDataSizeOffset), dataBytes);
    std::vector<uint8_t> expectedData(dataBytes);
    wavEncode(samples.data(), samples.size(), expectedData.data());
    EXPECT_TRUE(std::equal(expectedData.begin(), expectedData.end(), bytes.begin() + kWavHeaderBytes));

    file.close();
    EXPECT_EQ(readBytes(path), bytes);
}

#ifndef _WIN32
// Another program's WAV reader agrees with us on the format, the length and
// every sample value.
TEST(WavFile, SoxReadsTheFinishedFile) {
    TempDir dir;
    const auto path = dir.path / "out.wav";
    const std::vector<float> samples = rampBlocks(50, 324);
    WavFile file;
    ASSERT_TRUE(file.open(path.string().c_str(), 29106000));
    file.write(samples.data(), uint32_t(samples.size()));
    ASSERT_TRUE(file.finish()) << file.failure();

    // Built with append: GCC 12 warns falsely (-Wrestrict) about "'" + string.
    std::string quoted = "'";
    quoted.append(path.string()).append("'");
    EXPECT_EQ(run("sox --i -c " + quoted), "2\n");
    EXPECT_EQ(run("sox --i -r " + quoted), "44100\n");
    EXPECT_EQ(run("sox --i -b " + quoted), "16\n");
    EXPECT_EQ(run("sox --i -e " + quoted), "Signed Integer PCM\n");
    EXPECT_EQ(run("sox --i -s " + quoted), std::to_string(samples.size() / 2) + "\n");

    // sox decodes a 16-bit sample s to the float s / 32768, exactly.
    const std::string decoded = run("sox -V1 " + quoted + " -t f32 -");
    ASSERT_EQ(decoded.size(), samples.size() * sizeof(float));
    for (size_t i = 0; i < samples.size(); ++i) {
        float value;
        std::memcpy(&value, decoded.data() + i * sizeof(float), sizeof value);
        ASSERT_EQ(value, float(wavSample(samples[i])) / 32768.0f) << "sample " << i;
    }
}

TEST(WavFile, ReportsATargetThatCannotBeWritten) {
    TempDir dir;
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const Case cases[] = {
        {dir.path, "cannot create " + dir.path.string() + ": Is a directory"},
        {dir.path / "missing" / "out.wav",
         "cannot create " + (dir.path / "missing" / "out.wav").string() + ": No such file or directory"},
        // The header is flushed at open, so a full disk shows before any audio.
        {"/dev/full", "cannot write /dev/full: No space left on device"},
    };
    for (const Case& c : cases) {
        WavFile file;
        EXPECT_FALSE(file.open(c.path.string().c_str(), 29106000)) << c.path;
        EXPECT_EQ(file.failure(), c.message);
        const float block[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        file.write(block, 4);
        EXPECT_EQ(file.dataBytes(), 0u);
        EXPECT_FALSE(file.finish());
    }
}

// A write that fails in the middle of the data (here the file size limit,
// which binds root too) is remembered and reported by finish.
TEST(WavFileDeathTest, ReportsAWriteThatFailsMidway) {
    TempDir dir;
    const auto path = dir.path / "out.wav";
    const auto writeUntilTheLimit = [&] {
        std::signal(SIGXFSZ, SIG_IGN);  // fail with EFBIG rather than die
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        WavFile file;
        if (!file.open(path.string().c_str(), 29106000)) std::exit(2);
        const std::vector<float> samples = rampBlocks(1000, 324);  // 648,000 bytes
        for (uint32_t b = 0; b < 1000; ++b) file.write(samples.data() + b * 324, 324);
        if (file.finish()) std::exit(3);
        std::fprintf(stderr, "%s\n", file.failure().c_str());
        std::exit(file.dataBytes() < 64 * 1024 ? 0 : 4);
    };
    EXPECT_EXIT(writeUntilTheLimit(), testing::ExitedWithCode(0), "cannot write .*out.wav: File too large");
}
#endif  // _WIN32

}  // namespace
}  // namespace Orv
