#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "render/render_plan.h"
#include "render/song_renderer.h"

namespace Orv {

// --normalize's level when none is given; --gain goes up to kMaxGainDb.
constexpr double kDefaultNormalizeDbfs = -1.0;

// The most threads --threads accepts: more than the 16 tracks gain nothing.
constexpr unsigned kMaxRenderThreads = 64;

// What the command line asks for: the render request (range and format),
// and where the song, the recordings and the output come from and go.
struct RenderOptions : RenderRequest {
    enum class Action { kRender, kDump, kHelp, kVersion };

    Action action = Action::kRender;
    std::string outputPath = kDefaultWavFileName;  // "-": standard output
    std::string songPath;                          // empty: the built-in song
    std::string recordingsPath;                    // empty: the built-in recordings
    bool quiet = false;
    std::optional<double> gainDb;         // --gain: decibels applied to every sample
    std::optional<double> normalizeDbfs;  // --normalize: the peak's level after a first pass
    unsigned threads = 0;                 // threads that render tracks; 0: one per processor core
    std::string dumpSongPath;             // --dump-song; "-": standard output
    std::string dumpRecordingsPath;       // --dump-recordings
};

// Parses the arguments after the program name. Options take their value as
// the next argument or after "=" (long options) or directly attached ("-oFILE");
// a repeated option keeps its last value. Throws RenderUsageError.
RenderOptions parseRenderOptions(std::span<const char* const> arguments);

// The file is WAV whatever its name says: a name that asks for another
// format (song.flac, song.mp3) is refused before anything is rendered
// rather than given WAV bytes under it. A name without an extension (a
// device, a pipe) takes WAV. Throws RenderUsageError.
void checkOutputExtension(const std::string& outputPath);

// The --help text, ending in a newline.
std::string renderHelpText();
// The --version text, ending in a newline.
std::string renderVersionText();

}  // namespace Orv
