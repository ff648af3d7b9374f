// The render path of orvaly-render in process: the WAV bytes it writes for
// the default settings against what the player's AudioOutput writes for the
// same song (one tick loop and one writer, but the player's header is
// patched at the end while orvaly-render's is right from the start), the
// float output against the engine's floats, and the range cut at frame
// precision.

#include "render/song_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "engine/render_loop.h"
#include "output/audio_output.h"
#include "output/output_sink.h"
#include "samples/embedded_samples.h"
#include "samples/sample_bank.h"
#include "song/song_setup.h"
#include "support/render_request.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"

namespace Orv {
namespace {

using Testing::CurrentDirectory;
using Testing::StreamBuilder;
using Testing::TempDir;
using Testing::timeRange;
using Bytes = std::vector<uint8_t>;

// Reads the whole file as raw bytes so that the tests can compare headers and samples byte by
// byte.
Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A short song through the built-in set-up: every track gets notes, some
// chords and overlaps, and the kick runs hot enough to clip.
Bytes shortSong() {
    // Eleven tracks at tempo 170; the size checks below take each tick of this song as 162 frames.
    StreamBuilder song(11, 170);
    for (int t = 0; t < 11; ++t) {
        // Tracks 0, 2 and 3 share note 57 and the others climb by three, so track 10 plays 68;
        // each track starts 7 × t ticks later and holds the 8 events that track(8) announces.
        const auto note = uint8_t(t == 0 || t == 2 || t == 3 ? 57 : 38 + 3 * t);
        song.track(8)
            .noteOn(uint16_t(7 * t), note, 127)
            .noteOn(0, uint8_t(note + 7), 100)
            .noteOff(96, note)
            .noteOff(0, uint8_t(note + 7))
            .noteOn(48, note, 64)
            .noteOff(150, note)
            .noteOn(10, uint8_t(note + 12), 127)
            .noteOff(200, uint8_t(note + 12));
    }
    return song.bytes;
}

class SongRendererTest : public testing::Test {
protected:
    // The sample bank is loaded once for the whole suite and shared by every test through the
    // static pointer.
    static void SetUpTestSuite() {
        bank = new SampleBank;
        loadEmbeddedSamples(*bank);
    }
    static void TearDownTestSuite() {
        delete bank;
        bank = nullptr;
    }

    // Each render gets a new track table, so no voice state carries over from an earlier render.
    static std::unique_ptr<TrackTable> freshTracks() {
        auto tracks = std::make_unique<TrackTable>();
        setUpSong(*tracks, *bank);
        return tracks;
    }

    // Renders with orvaly-render's pieces into `path`; returns the frames rendered.
    static uint64_t renderToFile(const Song& song, const RenderRequest& request,
                                 const std::filesystem::path& path, LevelMeter& meter,
                                 RenderProgressListener* listener = nullptr, float gain = 1.0f) {
        // Planning comes first: it throws on a bad request before any file is opened.
        const RenderPlan plan = planRender(song, request);
        auto tracks = freshTracks();
        Sequencer sequencer(*tracks, song);
        std::FILE* file = std::fopen(path.string().c_str(), "wb");
        EXPECT_NE(file, nullptr);
        WavWriter writer(file, path.string(), request.format);
        // Unlike the player, the header is written up front with the planned data size and is
        // never patched.
        EXPECT_TRUE(writer.writeHeader(plan.outputDataBytes(request.format)));
        const uint64_t rendered =
            renderPlannedRange(sequencer, plan, writer, meter, listener, gain);
        EXPECT_TRUE(writer.finish()) << writer.failure();
        std::fclose(file);
        return rendered;
    }

    // Every float of the whole song, straight from the tick loop.
    static std::vector<float> engineFloats(const Song& song) {
        auto tracks = freshTracks();
        Sequencer sequencer(*tracks, song);
        std::vector<float> floats;
        while (!sequencer.finished()) {
            // Each block is one tick of interleaved floats, two per frame, so the vector holds the
            // whole song as the engine makes it.
            const auto block = sequencer.renderTick();
            floats.insert(floats.end(), block.begin(), block.end());
        }
        return floats;
    }

    static inline SampleBank* bank = nullptr;
    TempDir dir;
};

TEST_F(SongRendererTest, DefaultOutputIsByteForByteWhatThePlayersWavModeWrites) {
    const Song song = decodeSong(shortSong());

    // The player's path: AudioOutput in WAV mode, its header declaring 165 s
    // until finish, fed by the tick loop through the player's sink.
    {
        CurrentDirectory inDir(dir.path);
        AudioOutput& output = AudioOutput::instance();
        // wavMode and dataSize are static, and the block restores wavMode so that later tests get
        // the normal output.
        AudioOutput::wavMode = true;
        AudioOutput::dataSize = kPlayWindowWavBytes;
        ASSERT_TRUE(output.open()) << output.failure();
        auto tracks = freshTracks();
        Sequencer sequencer(*tracks, song);
        OutputSink sink(output);
        renderSong(sequencer, sink);
        ASSERT_TRUE(output.finish()) << output.failure();
        output.close();
        AudioOutput::wavMode = false;
    }
    const Bytes player = readBytes(dir.path / AudioOutput::kWavFileName);

    LevelMeter meter;
    renderToFile(song, RenderRequest{}, dir.path / "render.wav", meter);
    const Bytes render = readBytes(dir.path / "render.wav");

    // s16 stereo takes 4 bytes per frame, so the file is the header plus 4 × ticks × 162 bytes.
    ASSERT_EQ(player.size(), kWavHeaderBytes + 4 * songTickCount(song) * 162);
    ASSERT_EQ(render.size(), player.size());
    EXPECT_TRUE(render == player)
        << "first difference at byte "
        << std::mismatch(render.begin(), render.end(), player.begin()).first - render.begin();
    // A clean match means nothing if no sample went past full scale, since the clamp would be
    // untested.
    EXPECT_GT(meter.clippedSamples, 0u) << "the song should exercise the clamp";
}

TEST_F(SongRendererTest, FloatOutputHoldsTheEnginesFloatsBitForBit) {
    const Song song = decodeSong(shortSong());
    const std::vector<float> expected = engineFloats(song);

    RenderRequest request;
    request.format = SampleFormat::kF32;
    LevelMeter meter;
    renderToFile(song, request, dir.path / "f32.wav", meter);
    const Bytes bytes = readBytes(dir.path / "f32.wav");

    const uint32_t dataBytes = uint32_t(expected.size() * 4);
    // The expected header is built for the data size the engine's floats need, so the header and
    // the length are both checked.
    const WavFloatHeader header = wavFloatHeader(dataBytes);
    ASSERT_EQ(bytes.size(), header.size() + dataBytes);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    std::vector<float> written(expected.size());
    std::memcpy(written.data(), bytes.data() + header.size(), dataBytes);  // little-endian machine
    EXPECT_EQ(std::memcmp(written.data(), expected.data(), dataBytes), 0);

    // The meter saw exactly these floats.
    float peak = 0.0f;
    uint64_t beyond = 0;
    for (float x : expected) {
        peak = std::max(peak, std::fabs(x));
        // Only magnitudes strictly above 1.0 count as clipped; exactly 1.0 does not.
        beyond += std::fabs(x) > 1.0f;
    }
    EXPECT_EQ(meter.peak, peak);
    EXPECT_EQ(meter.clippedSamples, beyond);
}

TEST_F(SongRendererTest, GainScalesEveryFloatAndNormalisingFindsThePeakFirst) {
    const Song song = decodeSong(shortSong());
    const std::vector<float> engine = engineFloats(song);
    RenderRequest request;
    request.format = SampleFormat::kF32;
    const RenderPlan plan = planRender(song, request);

    // The first pass of a normalisation hears the engine's peak.
    LevelMeter firstPass;
    auto tracks = freshTracks();
    Sequencer sequencer(*tracks, song);
    // The measuring pass runs the same plan on a fresh sequencer and writes nothing.
    measurePlannedRange(sequencer, plan, firstPass);
    float enginePeak = 0.0f;
    for (float x : engine) enginePeak = std::max(enginePeak, std::fabs(x));
    ASSERT_EQ(firstPass.peak, enginePeak);
    ASSERT_GT(enginePeak, 1.0f) << "the song should clip before its gain";

    for (const double targetDbfs : {-1.0, 0.0, -20.0}) {
        // The same first-pass peak gives each target its own gain.
        const float gain = normalisingGain(firstPass.peak, targetDbfs);
        LevelMeter meter;
        renderToFile(song, request, dir.path / "gain.wav", meter, nullptr, gain);
        const Bytes bytes = readBytes(dir.path / "gain.wav");
        ASSERT_EQ(bytes.size(), kWavFloatHeaderBytes + 4 * engine.size());
        std::vector<float> written(engine.size());
        std::memcpy(written.data(), bytes.data() + kWavFloatHeaderBytes, 4 * engine.size());
        for (std::size_t i = 0; i < engine.size(); ++i) {
            // The written floats must be exactly the engine's floats times the gain, with no other
            // rounding in between.
            ASSERT_EQ(written[i], engine[i] * gain) << "sample " << i;
        }
        // The peak lands on the level, never above it: 0 dBFS clips nothing.
        EXPECT_LE(double(meter.peak), std::pow(10.0, targetDbfs / 20.0)) << targetDbfs;
        EXPECT_NEAR(meter.peakDbfs(), targetDbfs, 1e-4) << targetDbfs;
        // In f32 nothing is clamped, so zero here means every sample stayed within full scale
        // after the gain.
        EXPECT_EQ(meter.clippedSamples, 0u) << targetDbfs;
    }
    EXPECT_EQ(normalisingGain(0.0f, -1.0), 1.0f) << "silence stays silent";
    // A residue far below full scale is raised no more than --gain may raise it.
    EXPECT_EQ(normalisingGain(1e-8f, -1.0), gainFactor(kMaxGainDb)) << "-160 dBFS";
    EXPECT_EQ(normalisingGain(1e-4f, -1.0), gainFactor(kMaxGainDb)) << "-80 dBFS";
    // 1e-3 is -60 dBFS; reaching -1 needs +59 dB, and 10^(59/20) is about 891.25.
    EXPECT_NEAR(normalisingGain(1e-3f, -1.0), 891.25f, 0.01f) << "-60 dBFS, 59 dB below the bound";
    // dB to factor is 10^(dB/20): -6 dB gives 0.501187.
    EXPECT_FLOAT_EQ(gainFactor(-6.0), 0.501187f);
}

TEST_F(SongRendererTest, ARangeIsTheSameFramesAsInTheWholeRender) {
    const Song song = decodeSong(shortSong());
    const std::vector<float> whole = engineFloats(song);

    struct Range {
        const char* from;
        const char* to;
    };
    // Frame 4410 (0.1 s) and 31752 (0.72 s) fall inside ticks, not on their edges.
    const Range ranges[] = {{"0.1", "0.72"}, {"0", "0.001"}, {"1.5", nullptr}};
    for (const Range& range : ranges) {
        const RenderRequest request = timeRange(range.from, range.to, SampleFormat::kF32);
        const RenderPlan plan = planRender(song, request);
        LevelMeter meter;
        const uint64_t rendered = renderToFile(song, request, dir.path / "range.wav", meter);
        // The render stops after the tick that holds endFrame, so the frames rendered are the
        // planned ticks × 162, counted from the song's start.
        EXPECT_EQ(rendered, plan.renderTicks() * 162) << "renders no tick past the range";

        const Bytes bytes = readBytes(dir.path / "range.wav");
        ASSERT_EQ(bytes.size(), kWavFloatHeaderBytes + 8 * plan.outputFrames()) << range.from;
        // The file's data must equal the whole render from firstFrame on, two floats per frame.
        EXPECT_EQ(std::memcmp(bytes.data() + kWavFloatHeaderBytes,
                              whole.data() + 2 * plan.firstFrame,
                              static_cast<std::size_t>(8 * plan.outputFrames())),
                  0)
            << range.from;
    }
}

TEST_F(SongRendererTest, ProgressRisesToTheEndFrame) {
    class Recorder : public RenderProgressListener {
    public:
        void renderedFrames(uint64_t frames) override { reports.push_back(frames); }
        std::vector<uint64_t> reports;
    } recorder;
    recorder.reports.reserve(1000);
    const Song song = decodeSong(shortSong());
    LevelMeter meter;
    renderToFile(song, timeRange(nullptr, "3.3"), dir.path / "progress.wav", meter, &recorder);
    ASSERT_GE(recorder.reports.size(), 2u);
    EXPECT_TRUE(std::is_sorted(recorder.reports.begin(), recorder.reports.end()));
    // 3.3 s is 145530 frames, 3 × 44100 + 13230; the last report is endFrame itself, not the end
    // of the last tick.
    EXPECT_EQ(recorder.reports.back(), 3u * 44100u + 13230u);
}

#ifndef _WIN32
TEST_F(SongRendererTest, AFailingOutputStopsTheRenderAndSaysWhy) {
    const Song song = decodeSong(shortSong());
    const RenderPlan plan = planRender(song, RenderRequest{});
    auto tracks = freshTracks();
    Sequencer sequencer(*tracks, song);
    // /dev/full accepts the open but fails every write with no space left.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) {
        GTEST_SKIP() << "no /dev/full";
    }
    WavWriter writer(full, "/dev/full", SampleFormat::kS16);
    writer.writeHeader(plan.outputDataBytes(SampleFormat::kS16));
    LevelMeter meter;
    const uint64_t rendered = renderPlannedRange(sequencer, plan, writer, meter, nullptr);
    EXPECT_FALSE(writer.finish());
    std::fclose(full);
    // The render must stop soon after the first failed write, well short of the end.
    EXPECT_LT(rendered, plan.endFrame / 4) << "gave up soon after the first failed write";
    // The failure names the path and the system's error text.
    EXPECT_EQ(writer.failure(), "cannot write /dev/full: No space left on device");
}
#endif

}  // namespace
}  // namespace Orv
