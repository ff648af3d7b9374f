#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/audio_file_format.h"
#include "render/render_plan.h"
#include "render/song_renderer.h"

namespace Orv {

// --normalize's level when none is given; --gain goes up to kMaxGainDb.
constexpr double kDefaultNormalizeDbfs = -1.0;

// The most threads --threads accepts: more than the 16 tracks gain nothing.
constexpr unsigned kMaxRenderThreads = 64;
// The most songs --jobs renders at once.
constexpr unsigned kMaxRenderJobs = 64;

// What the command line asks for: the render request (range and format),
// and where the song, the recordings and the output come from and go.
struct RenderOptions : RenderRequest {
    enum class Action { kRender, kDump, kHelp, kVersion };

    Action action = Action::kRender;
    std::string outputPath = kDefaultWavFileName;  // "-": standard output
    bool outputGiven = false;                      // -o named the output
    std::string outputDir;                         // --output-dir: where songs' files go
    std::vector<std::string> inputPaths;           // SONG arguments and --song, in order
    std::string inputListPath;                     // --list: more songs, a path a line
    uint32_t shardIndex = 0;                       // --shard I/N: render song k where
    uint32_t shardCount = 1;                       //   k mod N is I, counted from 0
    bool formatGiven = false;                      // --format chose the samples
    std::optional<AudioFileKind> outputKind;       // --type: of files named after songs,
                                                   //   and of standard output
    std::optional<uint32_t> outputRate;            // --rate, in frames per second
    std::string songPath;  // the song one render plays; empty: the built-in song
    std::string recordingsPath;                    // empty: the built-in recordings
    std::string setUp;  // --setup: a built-in set-up's name or a file; empty: by the song file
    bool quiet = false;
    std::optional<double> gainDb;         // --gain: decibels applied to every sample
    std::optional<double> normalizeDbfs;  // --normalize: the peak's level after a first pass
    unsigned threads = 0;                 // threads that render tracks; 0: one per processor core
    unsigned jobs = 1;                    // --jobs: songs rendered side by side
    std::string dumpSongPath;             // --dump-song; "-": standard output
    std::string dumpRecordingsPath;       // --dump-recordings
};

// Parses the arguments after the program name. Options take their value as
// the next argument or after "=" (long options) or directly attached ("-oFILE");
// a repeated option keeps its last value. Throws RenderUsageError.
RenderOptions parseRenderOptions(std::span<const char* const> arguments);

// One song to render and the file it goes to.
struct RenderJob {
    std::string songPath;
    std::string outputPath;
};

// The file named after a song: its name with the extension replaced by
// `extension` (".wav"), beside it, or in `outputDir` when one is given. Songs
// in different folders can thus be rendered into one.
std::string outputNamedAfter(const std::string& songPath, const std::string& outputDir,
                             const std::string& extension = ".wav");

// The renders a command line asks for, given every input (its SONG
// arguments and --song options, then the lines of --list): no input is the
// built-in song to -o's file, as always; one input goes to -o's file or a
// file named after it; several go each to a file named after it. Throws
// RenderUsageError for -o with several songs, or two songs whose files
// would have one name.
std::vector<RenderJob> planRenderJobs(const RenderOptions& options,
                                      const std::vector<std::string>& inputs);

// The jobs of the --shard options asks for: of every job, in order, those
// whose place k has k mod N equal to I. The N parts are disjoint and
// together hold every job, whatever machine or process renders each, so a
// scheduler's array of N tasks (Slurm's SLURM_ARRAY_TASK_ID, GNU parallel)
// renders a corpus once. Names are checked across the whole list first, by
// planRenderJobs, so every part refuses the same list.
std::vector<RenderJob> shardOf(const RenderOptions& options, std::vector<RenderJob> jobs);

// What the file at `outputPath` is to hold: the kind its extension names
// (standard output, and a name without an extension such as a device or a
// pipe, take --type's, else WAV), the samples --format gives, and the rate
// --rate gives or the kind's own. Refused before anything is rendered, with
// RenderUsageError: an extension of no kind (song.xyz), one that --type
// contradicts, a kind or rate this build cannot write, a --format or rate
// that the kind does not store.
AudioFileFormat outputFormatFor(const RenderOptions& options, const std::string& outputPath);

// The --help text, ending in a newline.
std::string renderHelpText();
// The --version text, ending in a newline.
std::string renderVersionText();

}  // namespace Orv
