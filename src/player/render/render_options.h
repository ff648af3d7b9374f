#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Orv {

// Exit codes of orvaly-render, as its --help and the README list them.
enum RenderExitCode : int {
    kExitSuccess = 0,
    kExitRenderFailure = 1,  // the output could not be created or written
    kExitUsage = 2,          // bad option, bad time range, range too long for a WAV file
    kExitInputFile = 3,      // a --song or --recordings file is unreadable or malformed
};

enum class WavSampleFormat { kS16, kF32 };

// Audio that orvaly-render renders unless --max-length allows more: an hour.
// A song file of a few bytes can ask for hours of audio (a slow tempo, one
// late event); this keeps such a file from taking minutes and gigabytes.
constexpr uint64_t kDefaultMaxLengthFrames = 3600 * 44100;

// What the command line asks for. Times are kept as frames at 44 100 Hz,
// with the text the user gave for messages.
struct RenderOptions {
    enum class Action { kRender, kDump, kHelp, kVersion };

    static constexpr const char* kStandardStream = "-";

    Action action = Action::kRender;
    std::string outputPath = "orvaly_output.wav";  // "-": standard output
    WavSampleFormat format = WavSampleFormat::kS16;
    std::string songPath;        // empty: the built-in song
    std::string recordingsPath;  // empty: the built-in recordings
    std::optional<uint64_t> fromFrame;
    std::optional<uint64_t> toFrame;
    std::string fromText;
    std::string toText;
    uint64_t maxLengthFrames = kDefaultMaxLengthFrames;  // --max-length: the most audio rendered
    bool quiet = false;
    std::string dumpSongPath;        // --dump-song; "-": standard output
    std::string dumpRecordingsPath;  // --dump-recordings
};

// A command line that cannot be carried out; the message says what to change.
class RenderUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Options take their value as
// the next argument or after "=" (long options) or directly attached ("-oFILE");
// a repeated option keeps its last value. Throws RenderUsageError.
RenderOptions parseRenderOptions(std::span<const char* const> arguments);

// "SECONDS" or "M:SS", each with an optional decimal fraction ("90", "1:30",
// "1:30.25"), as the nearest frame at 44 100 Hz; nullopt for anything else,
// negative values included.
std::optional<uint64_t> parseTimeFrames(std::string_view text);

// Frames as "m:ss.mmm", for messages.
std::string formatFrameTime(uint64_t frames);

// The --help text, ending in a newline.
std::string renderHelpText();
// The --version text, ending in a newline.
std::string renderVersionText();

}  // namespace Orv
