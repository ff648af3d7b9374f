#include "render/frame_time.h"

#include <gtest/gtest.h>

#include <optional>

namespace Orv {
namespace {

TEST(FrameTime, TimesAreSecondsOrMinutesAndSecondsToTheNearestFrame) {
    struct Case {
        const char* text;
        std::optional<uint64_t> frames;
    };
    const Case cases[] = {
        {"0", 0},
        {"1", 44100},
        {"75", 75 * 44100},
        {"1.5", 66150},
        {"0.00001", 0},      // 0.441 frames
        {"0.00002", 1},      // 0.882 frames
        {"0.000011337", 0},  // 0.49996 frames: down
        {"0.000011338", 1},  // 0.50001 frames: up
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
        {"1:5", std::nullopt},  // seconds take two digits after a colon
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

TEST(FrameTime, FormatsFramesAsMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(formatFrameTime(0), "0:00.000");
    EXPECT_EQ(formatFrameTime(6818418), "2:34.613");
    EXPECT_EQ(formatFrameTime(3600ull * 44100), "60:00.000");
    // The longest times either form takes come back from their formatting (a fuzzer's find).
    for (const char* text : {"156111156", "999999999.999999999", "99999999:59.999"}) {
        const auto frames = parseTimeFrames(text);
        ASSERT_TRUE(frames) << text;
        EXPECT_EQ(parseTimeFrames(formatFrameTime(*frames)), frames) << text;
    }
}

// The frame a shown time stands for is what reading that text back gives,
// without going through the text.
TEST(FrameTime, TheFrameAtAShownTimeIsTheShownTextReadBack) {
    // Around half a millisecond (22.05 frames), the built-in song's end, and
    // up to the longest song.
    const uint64_t cases[] = {
        0, 1, 22, 23, 44, 441021, 2646000, 6818418, 6818433, 1ull << 40, (1ull << 47) - 1};
    for (const uint64_t frames : cases) {
        EXPECT_EQ(frameAtShownTime(frames), parseTimeFrames(formatFrameTime(frames))) << frames;
    }
    EXPECT_EQ(frameAtShownTime(6818418), 6818433u) << "2:34.613";
}

}  // namespace
}  // namespace Orv
