// orvaly-render: renders a song through the engine into a WAV file at full
// speed. See renderHelpText() for the command line and the exit codes.

#include <algorithm>
#include <cerrno>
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

int dumpBytes(const std::string& path, std::span<const uint8_t> bytes) {
    OutputFile target(path);
    if (!target.open()) {
        return report(kExitRenderFailure, target.failure("cannot create"));
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), target.stream()) != bytes.size()) {
        const int errorNumber = errno != 0 ? errno : EIO;
        target.discard();
        return report(kExitRenderFailure, "cannot write " + target.name() + ": " + std::strerror(errorNumber));
    }
    if (!target.close()) {
        target.discard();
        return report(kExitRenderFailure, target.failure("cannot write"));
    }
    return kExitSuccess;
}

int dump(const RenderOptions& options) {
    if (isStandardStream(options.dumpSongPath) && isStandardStream(options.dumpRecordingsPath)) {
        return report(kExitUsage, "only one of the dumps can go to standard output");
    }
    for (const std::string* path : {&options.dumpSongPath, &options.dumpRecordingsPath}) {
        if (isStandardStream(*path) && isTerminal(stdout)) {
            return report(kExitUsage, "standard output is a terminal; redirect it or name a file");
        }
    }
    if (!options.dumpSongPath.empty()) {
        if (const int status = dumpBytes(options.dumpSongPath, builtInSongStream()); status != kExitSuccess) {
            return status;
        }
    }
    if (!options.dumpRecordingsPath.empty()) {
        return dumpBytes(options.dumpRecordingsPath, embeddedRecordingBytes());
    }
    return kExitSuccess;
}

int render(const RenderOptions& options) {
    if (isStandardStream(options.outputPath) && isTerminal(stdout)) {
        return report(kExitUsage, "standard output is a terminal; redirect it or pipe it into a program");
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
        return report(kExitRenderFailure, std::string("the built-in song cannot be decoded: ") + error.what());
    }
    if (!importSummary.empty() && !options.quiet) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgramName, options.songPath.c_str(), importSummary.c_str());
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
    Sequencer sequencer(*tracks, song, &pool);

    OutputFile target(options.outputPath);
    if (!target.open()) {
        return report(kExitRenderFailure, target.failure("cannot create"));
    }
    WavWriter writer(target.stream(), target.name(), options.format);
    writer.writeHeader(plan.outputDataBytes(options.format));

    const bool showProgress = !options.quiet && isTerminal(stderr);
    std::unique_ptr<ProgressDisplay> progress;
    if (showProgress) {
        progress = std::make_unique<ProgressDisplay>(stderr, plan.endFrame);
    }
    LevelMeter meter;
    const uint64_t renderedFrames = renderPlannedRange(sequencer, plan, writer, meter, progress.get());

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
    return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    // A reader that goes away shows as a failed write with EPIPE, reported
    // like any other, instead of a silent death by signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    RenderOptions options;
    try {
        options = parseRenderOptions(std::span<const char* const>(argv + 1, size_t(argc > 0 ? argc - 1 : 0)));
    } catch (const RenderUsageError& error) {
        return report(kExitUsage, error.what());
    }

    try {
        switch (options.action) {
            case RenderOptions::Action::kHelp:
                std::fputs(renderHelpText().c_str(), stdout);
                return kExitSuccess;
            case RenderOptions::Action::kVersion:
                std::fputs(renderVersionText().c_str(), stdout);
                return kExitSuccess;
            case RenderOptions::Action::kDump:
                return dump(options);
            case RenderOptions::Action::kRender:
                return render(options);
        }
    } catch (const std::bad_alloc&) {
        return report(kExitRenderFailure, "out of memory");
    }
    return kExitRenderFailure;
}
