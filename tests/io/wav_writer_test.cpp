#include "io/wav_writer.h"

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

#include "io/output_file.h"
#include "support/temp_dir.h"

namespace Orv {
namespace {

using Testing::TempDir;

constexpr uint32_t kDeclaredBytes = 29106000;  // 165 s of 16-bit stereo

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

uint32_t sizeField(const std::vector<uint8_t>& bytes, uint32_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
           uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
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

std::vector<uint8_t> encoded(const std::vector<float>& samples, SampleFormat format) {
    std::vector<uint8_t> bytes(samples.size() * wavBytesPerFrame(format) / 2);
    if (format == SampleFormat::kF32) {
        wavEncodeFloat(samples.data(), samples.size(), bytes.data());
    } else {
        wavEncode(samples.data(), samples.size(), bytes.data());
    }
    return bytes;
}

std::vector<uint8_t> header(SampleFormat format, uint32_t dataBytes) {
    if (format == SampleFormat::kF32) {
        const WavFloatHeader h = wavFloatHeader(dataBytes);
        return {h.begin(), h.end()};
    }
    const WavHeader h = wavHeader(dataBytes);
    return {h.begin(), h.end()};
}

TEST(WavWriter, HeaderIsOnDiskAsSoonAsItIsWritten) {
    TempDir dir;
    OutputFile file((dir.path / "out.wav").string());
    ASSERT_TRUE(file.open());
    WavWriter writer(file.stream(), file.name(), SampleFormat::kS16);
    ASSERT_TRUE(writer.writeHeader(kDeclaredBytes));
    EXPECT_EQ(readBytes(file.writtenPath()), header(SampleFormat::kS16, kDeclaredBytes));
}

// The player declares 165 s and writes what the song holds; finish gives the
// header the true sizes, in either format. A length declared right needs no
// rewrite.
TEST(WavWriter, FinishLeavesAHeaderThatDeclaresWhatWasWritten) {
    constexpr uint32_t kBlockFloats = 324;  // one tick: 162 frames
    constexpr uint32_t kBlocks = 600;
    const std::vector<float> samples = rampBlocks(kBlocks, kBlockFloats);
    struct Case {
        SampleFormat format;
        uint32_t declaredBytes;
    };
    const uint32_t s16Bytes = kBlocks * 648;
    const uint32_t f32Bytes = 2 * s16Bytes;
    const Case cases[] = {
        {SampleFormat::kS16, kDeclaredBytes},
        {SampleFormat::kS16, s16Bytes},
        {SampleFormat::kF32, 0},
        {SampleFormat::kF32, f32Bytes},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto path = dir.path / "out.wav";
        OutputFile file(path.string());
        ASSERT_TRUE(file.open());
        WavWriter writer(file.stream(), file.name(), c.format);
        ASSERT_TRUE(writer.writeHeader(c.declaredBytes));
        for (uint32_t b = 0; b < kBlocks; ++b) {
            writer.write(std::span(samples).subspan(size_t(b) * kBlockFloats, kBlockFloats));
        }
        const uint32_t dataBytes = c.format == SampleFormat::kF32 ? f32Bytes : s16Bytes;
        EXPECT_EQ(writer.dataBytes(), dataBytes);
        ASSERT_TRUE(writer.finish()) << writer.failure();

        // Complete on disk before the file is closed (and put in place).
        std::vector<uint8_t> expected = header(c.format, dataBytes);
        const std::vector<uint8_t> data = encoded(samples, c.format);
        expected.insert(expected.end(), data.begin(), data.end());
        const std::vector<uint8_t> bytes = readBytes(file.writtenPath());
        EXPECT_TRUE(bytes == expected) << "declared " << c.declaredBytes;
        if (c.format == SampleFormat::kS16) {
            EXPECT_EQ(sizeField(bytes, 4), dataBytes + 36);
            EXPECT_EQ(sizeField(bytes, 40), dataBytes);
        }
        ASSERT_TRUE(file.close());
        EXPECT_EQ(readBytes(path), bytes);
    }
}

#ifndef _WIN32
// Another program's WAV reader agrees with us on the format, the length and
// every sample value.
TEST(WavWriter, SoxReadsTheFinishedFile) {
    TempDir dir;
    const auto path = dir.path / "out.wav";
    const std::vector<float> samples = rampBlocks(50, 324);
    OutputFile file(path.string());
    ASSERT_TRUE(file.open());
    WavWriter writer(file.stream(), file.name(), SampleFormat::kS16);
    ASSERT_TRUE(writer.writeHeader(kDeclaredBytes));
    writer.write(samples);
    ASSERT_TRUE(writer.finish()) << writer.failure();
    ASSERT_TRUE(file.close()) << file.failure("cannot write");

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

// A pipe cannot seek: with the length declared right the stream is written
// straight through; a length that turns out wrong is a failure, not a file
// whose header lies.
TEST(WavWriter, APipeTakesTheStreamOnlyWhenTheLengthIsKnownAhead) {
    const std::vector<float> samples = rampBlocks(10, 324);
    for (const bool lengthKnown : {true, false}) {
        TempDir dir;
        const auto path = dir.path / "piped.wav";
        std::string command = "cat > '";
        command.append(path.string()).append("'");
        std::FILE* pipe = popen(command.c_str(), "w");
        ASSERT_NE(pipe, nullptr);
        WavWriter writer(pipe, "the pipe", SampleFormat::kF32);
        ASSERT_TRUE(writer.writeHeader(lengthKnown ? uint32_t(samples.size() * 4) : 0));
        writer.write(samples);
        const bool finished = writer.finish();
        pclose(pipe);
        if (lengthKnown) {
            ASSERT_TRUE(finished) << writer.failure();
            std::vector<uint8_t> expected =
                header(SampleFormat::kF32, uint32_t(samples.size() * 4));
            const std::vector<uint8_t> data = encoded(samples, SampleFormat::kF32);
            expected.insert(expected.end(), data.begin(), data.end());
            EXPECT_TRUE(readBytes(path) == expected);
        } else {
            EXPECT_FALSE(finished);
            EXPECT_EQ(writer.failure(), "cannot write the pipe: Illegal seek");
        }
    }
}

TEST(WavWriter, ReportsATargetThatCannotBeCreatedOrWritten) {
    TempDir dir;
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const Case cases[] = {
        {dir.path, "cannot create " + dir.path.string() + ": Is a directory"},
        {dir.path / "missing" / "out.wav", "cannot create " +
                                               (dir.path / "missing" / "out.wav").string() +
                                               ": No such file or directory"},
        // The header is flushed when written, so a full disk shows before any audio.
        {"/dev/full", "cannot write /dev/full: No space left on device"},
    };
    for (const Case& c : cases) {
        OutputFile file(c.path.string());
        if (!file.open()) {
            EXPECT_EQ(file.failure("cannot create"), c.message);
            continue;
        }
        WavWriter writer(file.stream(), file.name(), SampleFormat::kS16);
        EXPECT_FALSE(writer.writeHeader(kDeclaredBytes)) << c.path;
        EXPECT_EQ(writer.failure(), c.message);
        const float block[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        writer.write(block);
        EXPECT_EQ(writer.dataBytes(), 0u);
        EXPECT_FALSE(writer.finish());
        EXPECT_EQ(writer.failure(), c.message) << "the first failure is the one reported";
    }
}

// A write that fails in the middle of the data (here the file size limit,
// which binds root too) is remembered and reported by finish.
TEST(WavWriterDeathTest, ReportsAWriteThatFailsMidway) {
    TempDir dir;
    const auto path = dir.path / "out.wav";
    const auto writeUntilTheLimit = [&] {
        std::signal(SIGXFSZ, SIG_IGN);  // fail with EFBIG rather than die
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        OutputFile file(path.string());
        if (!file.open()) std::exit(2);
        WavWriter writer(file.stream(), file.name(), SampleFormat::kS16);
        if (!writer.writeHeader(kDeclaredBytes)) std::exit(2);
        const std::vector<float> samples = rampBlocks(1000, 324);  // 648,000 bytes
        for (uint32_t b = 0; b < 1000; ++b) writer.write(std::span(samples).subspan(b * 324, 324));
        if (writer.finish()) std::exit(3);
        std::fprintf(stderr, "%s\n", writer.failure().c_str());
        std::exit(writer.dataBytes() < 64 * 1024 ? 0 : 4);
    };
    EXPECT_EXIT(writeUntilTheLimit(), testing::ExitedWithCode(0),
                "cannot write .*out.wav: File too large");
}
#endif  // _WIN32

}  // namespace
}  // namespace Orv
