/*
 * Tests parseRenderOptions and the time helpers parseTimeFrames and formatFrameTime, with all
 * frame counts at 44100 frames a second. parse passes an argument list straight through, and
 * usageError turns a thrown RenderUsageError into its message so the rejection cases compare text.
 * The tests cover the defaults, the three ways of giving a value, the last repeat winning, help
 * and version winning over later arguments, dumps refusing render options, the rejection messages,
 * and times parsed to the nearest frame and formatted back.
 */
#include "player/render/render_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Orv {
namespace {

RenderOptions parse(std::vector<const char*> arguments) {
    return parseRenderOptions(arguments);
}

// Returns "(accepted)" when the parse throws nothing, so a case that should fail shows a readable
// mismatch; exceptions of other types are not caught.
std::string usageError(std::vector<const char*> arguments) {
    try {
        parse(arguments);
    } catch (const RenderUsageError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(RenderOptions, NoArgumentsRenderTheBuiltInSongToTheDefaultFile) {
    const RenderOptions options = parse({});
    EXPECT_EQ(options.action, RenderOptions::Action::kRender);
    EXPECT_EQ(options.outputPath, "orvaly_output.wav");
    EXPECT_EQ(options.format, WavSampleFormat::kS16);
    EXPECT_TRUE(options.songPath.empty());
    EXPECT_TRUE(options.recordingsPath.empty());
    EXPECT_FALSE(options.fromFrame);
    EXPECT_FALSE(options.toFrame);
    EXPECT_FALSE(options.quiet);
    EXPECT_EQ(options.maxLengthFrames, 3600u * 44100u) << "an hour";
}

TEST(RenderOptions, TakesValuesSeparateAttachedOrAfterAnEqualsSign) {
    const RenderOptions options = parse({"-o", "a.wav", "--format=f32", "--song", "s.bin", "--recordings=r.bin",
                                         "--from", "1:00", "--to=90.5", "--max-length=120:00", "-q"});
    EXPECT_EQ(options.outputPath, "a.wav");
    EXPECT_EQ(options.format, WavSampleFormat::kF32);
    EXPECT_EQ(options.songPath, "s.bin");
    EXPECT_EQ(options.recordingsPath, "r.bin");
    EXPECT_EQ(options.fromFrame, 60u * 44100u);
    // 90.5 seconds is 90 × 44100 plus half a second, 22050 frames: 3991050.
    EXPECT_EQ(options.toFrame, 90u * 44100u + 22050u);
    // fromText keeps the option's text exactly as given, besides its frame count.
    EXPECT_EQ(options.fromText, "1:00");
    // 120:00 is 120 minutes, 7200 seconds: minutes above 59 are accepted.
    EXPECT_EQ(options.maxLengthFrames, 7200u * 44100u);
    EXPECT_TRUE(options.quiet);

    EXPECT_EQ(parse({"-ob.wav"}).outputPath, "b.wav");
    // A lone "-" is taken as the value rather than as an option.
    EXPECT_EQ(parse({"--output", "-"}).outputPath, "-");
    EXPECT_EQ(parse({"-o", "x.wav", "-o", "y.wav"}).outputPath, "y.wav") << "the last one counts";
    EXPECT_EQ(parse({"--format", "f32", "--format", "s16"}).format, WavSampleFormat::kS16);
}

TEST(RenderOptions, HelpAndVersionWinOverWhatFollows) {
    // The unknown option after --help would otherwise raise a usage error.
    EXPECT_EQ(parse({"--help", "--bogus"}).action, RenderOptions::Action::kHelp);
    EXPECT_EQ(parse({"-q", "-h"}).action, RenderOptions::Action::kHelp);
    EXPECT_EQ(parse({"--version"}).action, RenderOptions::Action::kVersion);
    EXPECT_NE(renderHelpText().find("Exit status"), std::string::npos);
    // rfind from position 0 only matches at the start, so this checks the text begins with
    // "orvaly-render ".
    EXPECT_EQ(renderVersionText().rfind("orvaly-render ", 0), 0u);
}

TEST(RenderOptions, DumpsStandAlone) {
    // --quiet may accompany the dumps; an output path may not.
    const RenderOptions both = parse({"--dump-song", "s.bin", "--dump-recordings=r.bin", "--quiet"});
    EXPECT_EQ(both.action, RenderOptions::Action::kDump);
    EXPECT_EQ(both.dumpSongPath, "s.bin");
    EXPECT_EQ(both.dumpRecordingsPath, "r.bin");
    EXPECT_NE(usageError({"--dump-song", "s.bin", "-o", "x.wav"}).find("cannot be combined"), std::string::npos);
}

TEST(RenderOptions, RejectsWhatCannotBeCarriedOut) {
    struct Case {
        std::vector<const char*> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"song.bin"}, "unexpected argument \"song.bin\""},
        {{"-o"}, "-o needs a value"},
        {{"--song="}, "--song needs a value"},
        {{"--format", "s24"}, "--format \"s24\" is not s16 or f32"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--from", "-1"}, "--from \"-1\" is not a time"},
        {{"--to", "1:75"}, "--to \"1:75\" is not a time"},
        {{"--from", "10", "--to", "10"}, "--from 10 is not before --to 10"},
        {{"--from", "1:00", "--to", "30"}, "--from 1:00 is not before --to 30"},
        {{"--max-length", "0"}, "--max-length must be more than 0"},
        {{"--max-length", "1h"}, "--max-length \"1h\" is not a time"},
    };
    for (const Case& c : cases) {
        // Position 0 requires the message to begin the error text, so more may follow it;
        // usageError runs again only to show the text on failure.
        EXPECT_EQ(usageError(c.arguments).find(c.message), 0u)
            << c.arguments.front() << " gave: " << usageError(c.arguments);
    }
}

TEST(RenderOptions, TimesAreSecondsOrMinutesAndSecondsToTheNearestFrame) {
    struct Case {
        const char* text;
        std::optional<uint64_t> frames;
    };
    // Frames are seconds × 44100 rounded to nearest. The rejected texts show what is accepted:
    // digits only, a fraction with digits on both sides of the point and at most nine after it,
    // and at most one colon followed by exactly two seconds digits below 60. 2:34.613 is 154.613
    // s, 6818433.3 frames, so 6818433.
    const Case cases[] = {
        {"0", 0},
        {"1", 44100},
        {"75", 75 * 44100},
        {"1.5", 66150},
        {"0.00001", 0},         // 0.441 frames
        {"0.00002", 1},         // 0.882 frames
        {"0.000011337", 0},     // 0.49996 frames: down
        {"0.000011338", 1},     // 0.50001 frames: up
        {"1:15", 75 * 44100},
        {"0:05.25", 5 * 44100 + 11025},
        {"2:34.613", 6818433},  // 154.613 s
        {"100:00", 6000ull * 44100},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"1:5", std::nullopt},   // seconds take two digits after a colon
        {"1:60", std::nullopt},
        {":30", std::nullopt},
        {"1:", std::nullopt},
        {"1:00:00", std::nullopt},
        {"99999999999999999999", std::nullopt},  // too many digits to be a time
        {"0.1234567891", std::nullopt},          // ten fraction digits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseTimeFrames(c.text), c.frames) << "\"" << c.text << "\"";
    }
}

TEST(RenderOptions, FormatsFramesAsMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(formatFrameTime(0), "0:00.000");
    // Formatting rounds to milliseconds: 6818418 frames is 154.61265 s, shown as .613, the same
    // text that parses to 6818433.
    EXPECT_EQ(formatFrameTime(6818418), "2:34.613");
    EXPECT_EQ(formatFrameTime(3600ull * 44100), "60:00.000");
    // The longest times either form takes come back from their formatting (a fuzzer's find).
    for (const char* text : {"156111156", "999999999.999999999", "99999999:59.999"}) {
        const auto frames = parseTimeFrames(text);
        ASSERT_TRUE(frames) << text;
        // Parsing the formatted text must give back the same frame count even at these largest
        // sizes.
        EXPECT_EQ(parseTimeFrames(formatFrameTime(*frames)), frames) << text;
    }
}

}  // namespace
}  // namespace Orv
