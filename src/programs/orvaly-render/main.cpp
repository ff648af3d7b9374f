// orvaly-render: renders a song through the engine into a WAV file at full
// speed. See renderHelpText() for the command line and the exit codes.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>

#include <csignal>
#endif

#include "core/track.h"
#include "engine/sequencer.h"
#include "engine/track_pool.h"
#include "io/output_file.h"
#include "io/process_signals.h"
#include "io/standard_streams.h"
#include "io/wav_writer.h"
#include "programs/orvaly-render/render_options.h"
#include "render/level_meter.h"
#include "render/progress_display.h"
#include "render/render_input.h"
#include "render/render_plan.h"
#include "render/song_renderer.h"
#include "samples/embedded_samples.h"
#include "samples/recordings_data.h"
#include "samples/sample_bank.h"
#include "song/song_data.h"
#include "song/song_setup.h"

namespace {

using namespace Orv;

constexpr const char* kProgramName = "orvaly-render";

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

int report(int exitCode, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str());
    if (exitCode == kExitUsage) {
        std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgramName);
    }
    return exitCode;
}

bool isStandardStream(const std::string& path) {
    return path == OutputFile::kStandardOutput;
}

// Opens `target`: empty, or the report of why it cannot be written.
// Standard output that was closed at start is open on the null device by
// now, and still counts as unwritable.
std::string openTarget(OutputFile& target, ClosedStandardStreams closedStreams) {
    if (target.isStandardOutput() && closedStreams.output) {
        return std::string("cannot write standard output: ") + std::strerror(EBADF);
    }
    return target.open() ? std::string() : target.failure("cannot create");
}

// --help and --version: text that did not reach standard output is a failure.
int printText(const std::string& text, ClosedStandardStreams closedStreams) {
    errno = closedStreams.output ? EBADF : 0;
    if (closedStreams.output || std::fputs(text.c_str(), stdout) == EOF ||
        std::fflush(stdout) != 0) {
        return report(kExitRenderFailure, std::string("cannot write standard output: ") +
                                              std::strerror(errno != 0 ? errno : EIO));
    }
    return kExitSuccess;
}

int dumpBytes(const std::string& path, std::span<const uint8_t> bytes,
              ClosedStandardStreams closedStreams) {
    OutputFile target(path);
    if (const std::string failure = openTarget(target, closedStreams); !failure.empty()) {
        return report(kExitRenderFailure, failure);
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), target.stream()) != bytes.size()) {
        const int errorNumber = errno != 0 ? errno : EIO;
        target.discard();
        return report(kExitRenderFailure,
                      "cannot write " + target.name() + ": " + std::strerror(errorNumber));
    }
    if (!target.close()) {
        target.discard();
        return report(kExitRenderFailure, target.failure("cannot write"));
    }
    return kExitSuccess;
}

int dump(const RenderOptions& options, ClosedStandardStreams closedStreams) {
    if (isStandardStream(options.dumpSongPath) && isStandardStream(options.dumpRecordingsPath)) {
        return report(kExitUsage, "only one of the dumps can go to standard output");
    }
    for (const std::string* path : {&options.dumpSongPath, &options.dumpRecordingsPath}) {
        if (isStandardStream(*path) && isTerminal(stdout)) {
            return report(kExitUsage, "standard output is a terminal; redirect it or name a file");
        }
    }
    if (!options.dumpSongPath.empty()) {
        const int status = dumpBytes(options.dumpSongPath, builtInSongStream(), closedStreams);
        if (status != kExitSuccess) {
            return status;
        }
    }
    if (!options.dumpRecordingsPath.empty()) {
        return dumpBytes(options.dumpRecordingsPath, embeddedRecordingBytes(), closedStreams);
    }
    return kExitSuccess;
}

// One line each, whatever standard error is: the normalisation done, and
// samples the 16-bit conversion clipped, with the gain that avoids it.
void reportLevels(const RenderOptions& options, const LevelMeter& firstPass,
                  const LevelMeter& meter, float gain) {
    const double gainDb = 20.0 * std::log10(double(gain));
    if (options.normalizeDbfs) {
        if (firstPass.peak > 0.0f) {
            std::fprintf(stderr,
                         "%s: normalized: peak %+.2f dBFS brought to %+.2f dBFS (gain %+.2f dB)\n",
                         kProgramName, firstPass.peakDbfs(), meter.peakDbfs(), gainDb);
        } else {
            std::fprintf(stderr, "%s: normalized: the output is silent, nothing to raise\n",
                         kProgramName);
        }
    }
    if (options.format == WavSampleFormat::kS16 && meter.clippedSamples > 0) {
        std::fprintf(stderr,
                     "%s: %llu samples clipped at full scale (peak %+.2f dBFS); "
                     "--normalize or --gain %.1f keeps them\n",
                     kProgramName, static_cast<unsigned long long>(meter.clippedSamples),
                     meter.peakDbfs(), std::min(-0.1, -std::ceil(meter.peakDbfs() * 10.0) / 10.0));
    }
}

int render(const RenderOptions& options, ClosedStandardStreams closedStreams) {
    if (isStandardStream(options.outputPath) && isTerminal(stdout)) {
        return report(kExitUsage,
                      "standard output is a terminal; redirect it or pipe it into a program");
    }

    try {
        checkOutputIsNoInput(options.outputPath, options.songPath, options.recordingsPath);
    } catch (const RenderUsageError& error) {
        return report(kExitUsage, error.what());
    }

    // All outside input is checked before anything is created or rendered.
    Song song;
    std::string importSummary;  // of a MIDI file
    std::vector<uint8_t> recordingsFile;
    std::span<const uint8_t> recordings = embeddedRecordingBytes();
    try {
        song = options.songPath.empty() ? decodeSong(builtInSongStream())
                                        : loadSongFile(options.songPath, &importSummary);
        if (!options.recordingsPath.empty()) {
            recordingsFile = loadRecordingsFile(options.recordingsPath);
            recordings = recordingsFile;
        }
    } catch (const InputFileError& error) {
        return report(kExitInputFile, error.what());
    } catch (const SongFormatError& error) {
        return report(kExitRenderFailure,
                      std::string("the built-in song cannot be decoded: ") + error.what());
    }
    if (!importSummary.empty() && !options.quiet) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgramName, options.songPath.c_str(),
                     importSummary.c_str());
    }
    RenderPlan plan;
    try {
        plan = planRender(song, options);
    } catch (const RenderUsageError& error) {
        return report(kExitUsage, error.what());
    }

    auto tracks = std::make_unique<TrackTable>();
    auto bank = std::make_unique<SampleBank>();
    loadRecordings(*bank, recordings);
    setUpSong(*tracks, *bank);
    // No more threads than tracks that play.
    const unsigned threads = options.threads > 0 ? options.threads : defaultRenderThreads();
    unsigned busyTracks = 0;
    for (const Track& track : *tracks) {
        busyTracks += track.hasInstrument() ? 1 : 0;
    }
    TrackPool pool(std::max(1u, std::min(threads, busyTracks)));
    float gain = options.gainDb ? gainFactor(*options.gainDb) : 1.0f;
    LevelMeter firstPass;
    if (options.normalizeDbfs) {
        // A first pass finds the peak; the song is rendered again at the gain
        // that brings it to the level asked for.
        auto measuredTracks = std::make_unique<TrackTable>();
        setUpSong(*measuredTracks, *bank);
        Sequencer measured(*measuredTracks, song, &pool);
        measurePlannedRange(measured, plan, firstPass);
        gain = normalisingGain(firstPass.peak, *options.normalizeDbfs);
    }
    Sequencer sequencer(*tracks, song, &pool);

    OutputFile target(options.outputPath);
    if (const std::string failure = openTarget(target, closedStreams); !failure.empty()) {
        return report(kExitRenderFailure, failure);
    }
    WavWriter writer(target.stream(), target.name(), options.format);
    writer.writeHeader(plan.outputDataBytes(options.format));

    const bool showProgress = !options.quiet && isTerminal(stderr);
    std::unique_ptr<ProgressDisplay> progress;
    if (showProgress) {
        progress = std::make_unique<ProgressDisplay>(stderr, plan.endFrame);
    }
    LevelMeter meter;
    const uint64_t renderedFrames =
        renderPlannedRange(sequencer, plan, writer, meter, progress.get(), gain);

    if (!writer.finish()) {
        if (showProgress) std::fputc('\n', stderr);
        target.discard();
        return report(kExitRenderFailure, writer.failure());
    }
    if (!target.close()) {
        if (showProgress) std::fputc('\n', stderr);
        target.discard();
        return report(kExitRenderFailure, target.failure("cannot write"));
    }
    if (showProgress) {
        RenderSummary summary;
        summary.outputFrames = plan.outputFrames();
        summary.renderedFrames = std::min(renderedFrames, plan.endFrame);
        summary.renderSeconds = progress->elapsedSeconds();
        summary.peakDbfs = meter.peakDbfs();
        summary.clippedSamples = meter.clippedSamples;
        summary.format = options.format;
        progress->showSummary(summary);
    }
    if (!options.quiet) reportLevels(options, firstPass, meter, gain);
    return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    const ClosedStandardStreams closedStreams = openClosedStandardStreams();
    letOversizedWritesFail();
#ifndef _WIN32
    // A reader that goes away shows as a failed write with EPIPE, reported
    // like any other, instead of a silent death by signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    RenderOptions options;
    try {
        options = parseRenderOptions(
            std::span<const char* const>(argv + 1, size_t(argc > 0 ? argc - 1 : 0)));
    } catch (const RenderUsageError& error) {
        return report(kExitUsage, error.what());
    }

    try {
        switch (options.action) {
            case RenderOptions::Action::kHelp: return printText(renderHelpText(), closedStreams);
            case RenderOptions::Action::kVersion:
                return printText(renderVersionText(), closedStreams);
            case RenderOptions::Action::kDump: return dump(options, closedStreams);
            case RenderOptions::Action::kRender: return render(options, closedStreams);
        }
    } catch (const std::bad_alloc&) {
        return report(kExitRenderFailure, "out of memory");
    }
    return kExitRenderFailure;
}
