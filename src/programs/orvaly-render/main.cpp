// orvaly-render: renders a song through the engine into a WAV file at full
// speed. See renderHelpText() for the command line and the exit codes.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/engine_builder.h"
#include "engine/sequencer.h"
#include "engine/track_pool.h"
#include "io/audio_file_format.h"
#include "io/input_file.h"
#include "io/output_file.h"
#include "io/program_report.h"
#include "programs/orvaly-render/render_options.h"
#include "render/batch_progress.h"
#include "render/frame_time.h"
#include "render/level_meter.h"
#include "render/output_encoder.h"
#include "render/progress_display.h"
#include "render/render_input.h"
#include "render/render_plan.h"
#include "render/side_by_side.h"
#include "render/song_renderer.h"
#include "samples/recordings_data.h"
#include "song/setup.h"
#include "song/song_data.h"
#include "song/song_setup.h"

namespace {

using namespace Orv;

bool isStandardStream(const std::string& path) {
    return path == OutputFile::kStandardOutput;
}

int dumpBytes(const ProgramReport& report, const std::string& path,
              std::span<const uint8_t> bytes) {
    const std::string failure = writeWholeFile(path, bytes, report.closedStreams().output);
    return failure.empty() ? kExitSuccess : report.fail(kExitOutput, failure);
}

int dump(const ProgramReport& report, const RenderOptions& options) {
    if (isStandardStream(options.dumpSongPath) && isStandardStream(options.dumpRecordingsPath)) {
        return report.fail(kExitUsage, "only one of the dumps can go to standard output");
    }
    for (const std::string* path : {&options.dumpSongPath, &options.dumpRecordingsPath}) {
        if (isStandardStream(*path) && isTerminal(stdout)) {
            return report.fail(kExitUsage,
                               "standard output is a terminal; redirect it or name a file");
        }
    }
    if (!options.dumpSongPath.empty()) {
        const int status = dumpBytes(report, options.dumpSongPath, builtInSongStream());
        if (status != kExitSuccess) {
            return status;
        }
    }
    if (!options.dumpRecordingsPath.empty()) {
        return dumpBytes(report, options.dumpRecordingsPath, embeddedRecordingBytes());
    }
    return kExitSuccess;
}

// printf into a string, for the report's lines.
template <typename... Values>
std::string formatted(const char* format, Values... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// One line each, whatever standard error is: the normalisation done, and
// samples the 16-bit conversion clipped, with the gain that avoids it.
void reportLevels(const ProgramReport& report, const RenderOptions& options,
                  const AudioFileFormat& format, const LevelMeter& firstPass,
                  const LevelMeter& meter, float gain) {
    const double gainDb = 20.0 * std::log10(double(gain));
    if (options.normalizeDbfs) {
        if (firstPass.peak > 0.0f) {
            const bool bounded = gain == gainFactor(kMaxGainDb);
            report.note(
                formatted("normalized: peak %+.2f dBFS brought to %+.2f dBFS (gain %+.2f dB%s)",
                          firstPass.peakDbfs(), meter.peakDbfs(), gainDb,
                          bounded ? ", the most it raises; the range is near silent" : ""));
        } else {
            report.note("normalized: the output is silent, nothing to raise");
        }
    }
    if (audioFileClips(format) && meter.clippedSamples > 0) {
        // The peak was measured after the gain, so the gain that keeps every
        // sample is the whole gain less the peak: in tenths of a decibel,
        // strictly below the one that would just touch full scale.
        const double keepingGainDb = std::ceil((gainDb - meter.peakDbfs()) * 10.0) / 10.0 - 0.1;
        report.note(formatted(
            "%llu samples clipped at full scale (peak %+.2f dBFS); --normalize or --gain %.1f "
            "keeps them",
            static_cast<unsigned long long>(meter.clippedSamples), meter.peakDbfs(),
            keepingGainDb));
    }
}

// Renders one song to its file. `inBatch`: one of several songs, whose
// display is the batch's (no progress bar of its own; a line when done, in
// a log).
int render(const ProgramReport& report, RenderOptions options,
           std::shared_ptr<const SetUp> chosenSetUp, bool inBatch) {
    if (isStandardStream(options.outputPath) && isTerminal(stdout)) {
        return report.fail(kExitUsage,
                           "standard output is a terminal; redirect it or pipe it into a program");
    }

    // All outside input is checked before anything is created or rendered:
    // first what the inputs are, so that a WAV file given as a song is
    // named as one rather than as the output it would become.
    LoadedSong loaded;
    std::vector<uint8_t> recordingsFile;
    std::span<const uint8_t> recordings = embeddedRecordingBytes();
    try {
        if (options.songPath.empty()) {
            loaded.song = decodeSong(builtInSongStream());
            loaded.setUp = chosenSetUp ? chosenSetUp
                                       : std::make_shared<const SetUp>(builtInSetUp());
        } else {
            loaded = loadSong(options.songPath, chosenSetUp);
        }
        if (!options.recordingsPath.empty()) {
            recordingsFile = loadRecordingsFile(options.recordingsPath);
            recordings = recordingsFile;
        }
    } catch (const InputFileError& error) {
        return report.fail(kExitInputFile, error.what());
    } catch (const SongFormatError& error) {
        return report.fail(kExitOutput,
                           std::string("the built-in song cannot be decoded: ") + error.what());
    }
    AudioFileFormat format;
    try {
        checkOutputIsNoInput(options.outputPath, options.songPath, options.recordingsPath,
                             findBuiltInSetUp(options.setUp) != nullptr ? "" : options.setUp);
        format = outputFormatFor(options, options.outputPath);
        options.format = format.samples;
        options.framesPerSecond = format.framesPerSecond;
    } catch (const RenderUsageError& error) {
        return report.fail(kExitUsage, error.what());
    }
    if (!loaded.importSummary.empty() && !options.quiet) {
        report.note(options.songPath + ": " + loaded.importSummary);
    }
    const Song& song = loaded.song;
    RenderPlan plan;
    try {
        plan = planRender(song, options);
    } catch (const RenderUsageError& error) {
        return report.fail(kExitUsage, error.what());
    }

    // Opened before any rendering: a folder that cannot be written or a name
    // too long for its file system is found now, not after minutes of work.
    OutputFile target(options.outputPath);
    if (!target.open(report.closedStreams().output)) {
        return report.fail(kExitOutput, target.failure("cannot create"));
    }

    const EngineBuilder builder(*loaded.setUp, recordings);
    // No more threads than tracks that play.
    const unsigned threads = options.threads > 0 ? options.threads : defaultRenderThreads();
    TrackPool pool(std::max(1u, std::min(threads, builder.playingTrackCount())));
    const bool showProgress = !inBatch && !options.quiet && isTerminal(stderr);
    std::unique_ptr<ProgressDisplay> progress;
    if (showProgress) {
        progress = std::make_unique<ProgressDisplay>(stderr, plan.endFrame);
    }
    float gain = options.gainDb ? gainFactor(*options.gainDb) : 1.0f;
    LevelMeter firstPass;
    uint64_t renderedFrames = 0;
    if (options.normalizeDbfs) {
        // A first pass finds the peak; the song is rendered again at the gain
        // that brings it to the level asked for.
        const Engine measured = builder.makeEngine(song, &pool);
        if (showProgress) {
            progress->beginPass("pass 1/2 ");
        }
        measurePlannedRange(*measured.sequencer, plan, firstPass, progress.get());
        renderedFrames = plan.endFrame;
        gain = normalisingGain(firstPass.peak, *options.normalizeDbfs);
        if (showProgress) {
            progress->beginPass("pass 2/2 ");
        }
    }
    const Engine engine = builder.makeEngine(song, &pool);

    OutputEncoder encoder;
    if (const std::string failure =
            encoder.open(target.stream(), target.name(), format, plan.fileFrames());
        !failure.empty()) {
        if (showProgress) {
            std::fputc('\n', stderr);
        }
        target.discard();
        return report.fail(kExitOutput, failure);
    }
    SampleWriter& writer = encoder.input();

    LevelMeter meter;
    const uint64_t passFrames =
        renderPlannedRange(*engine.sequencer, plan, writer, meter, progress.get(), gain);

    if (!writer.finish()) {
        if (showProgress) {
            std::fputc('\n', stderr);
        }
        target.discard();
        return report.fail(kExitOutput, writer.failure());
    }
    if (!target.close()) {
        if (showProgress) {
            std::fputc('\n', stderr);
        }
        target.discard();
        return report.fail(kExitOutput, target.failure("cannot write"));
    }
    if (showProgress) {
        RenderSummary summary;
        summary.outputFrames = plan.outputFrames();
        // Both passes of a normalisation count, as both took their time.
        summary.renderedFrames = renderedFrames + std::min(passFrames, plan.endFrame);
        summary.renderSeconds = progress->elapsedSeconds();
        summary.peakDbfs = meter.peakDbfs();
        summary.clippedSamples = meter.clippedSamples;
        summary.format = format.samples;
        progress->showSummary(summary);
    }
    if (!options.quiet) {
        reportLevels(report, options, format, firstPass, meter, gain);
    }
    if (inBatch && !options.quiet && !isTerminal(stderr)) {
        report.note(formatted("%s: %s of audio", options.outputPath.c_str(),
                              formatFrameTime(plan.outputFrames()).c_str()));
    }
    return kExitSuccess;
}

// A list of songs may name a whole corpus: a hundred thousand paths fit.
constexpr size_t kMaxSongListBytes = size_t(64) << 20;

// The songs --list names, a path a line (blank lines left out, a Windows
// line end taken off); "-" reads them from standard input.
std::vector<std::string> readSongList(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (path == OutputFile::kStandardOutput) {
        uint8_t piece[16384];
        size_t got = 0;
        while (bytes.size() <= kMaxSongListBytes &&
               (got = std::fread(piece, 1, sizeof piece, stdin)) > 0) {
            bytes.insert(bytes.end(), piece, piece + got);
        }
        checkInputLength("standard input", bytes.size(), kMaxSongListBytes, "a list of songs");
    } else {
        bytes = readBoundedInputFile(path, kMaxSongListBytes, "a list of songs");
    }
    std::vector<std::string> songs;
    std::string line;
    for (size_t start = 0; start < bytes.size();) {
        const auto end = std::find(bytes.begin() + std::ptrdiff_t(start), bytes.end(), '\n');
        line.assign(bytes.begin() + std::ptrdiff_t(start), end);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            songs.push_back(line);
        }
        start = size_t(end - bytes.begin()) + 1;
    }
    return songs;
}

// Every song the command line names, each rendered as the one song of a
// plain run is, to its own file: a song that fails is named with its
// reason and the others are still written; the exit status is the worst of
// theirs.
int renderSongs(const ProgramReport& report, const RenderOptions& options) {
    // Read once for every song, before any is rendered; none given, each
    // song takes the one it calls for.
    std::shared_ptr<const SetUp> setUp;
    try {
        if (!options.setUp.empty()) {
            setUp = std::make_shared<const SetUp>(loadSetUp(options.setUp));
        }
    } catch (const InputFileError& error) {
        return report.fail(kExitInputFile, error.what());
    } catch (const SetUpError& error) {
        return report.fail(kExitInputFile, error.what());
    }
    std::vector<std::string> inputs = options.inputPaths;
    if (!options.inputListPath.empty()) {
        try {
            const std::vector<std::string> listed = readSongList(options.inputListPath);
            if (listed.empty()) {
                return report.fail(kExitUsage,
                                   "--list " + options.inputListPath + " names no song");
            }
            inputs.insert(inputs.end(), listed.begin(), listed.end());
        } catch (const InputFileError& error) {
            return report.fail(kExitInputFile, error.what());
        }
    }
    if (options.shardCount > 1 && inputs.empty()) {
        return report.fail(kExitUsage, "--shard splits a list of songs, and none is given");
    }
    std::vector<RenderJob> jobs;
    size_t listed = 0;
    try {
        jobs = planRenderJobs(options, inputs);
        listed = jobs.size();
        jobs = shardOf(options, std::move(jobs));
    } catch (const RenderUsageError& error) {
        return report.fail(kExitUsage, error.what());
    }
    if (jobs.empty()) {
        if (!options.quiet) {
            report.note("--shard " + std::to_string(options.shardIndex) + "/" +
                        std::to_string(options.shardCount) + ": no song of the " +
                        std::to_string(listed) + " falls to this part");
        }
        return kExitSuccess;
    }
    if (!options.outputDir.empty()) {
        // Made if missing, parents and all: the tasks of a scheduler's
        // array may all make it at once, which is no error.
        std::error_code error;
        std::filesystem::create_directories(options.outputDir, error);
        if (error) {
            return report.fail(kExitOutput, "cannot create --output-dir " + options.outputDir +
                                                ": " + error.message());
        }
    }
    const bool inBatch = jobs.size() > 1;
    if (!inBatch) {
        RenderOptions one = options;
        one.songPath = jobs.front().songPath;
        one.outputPath = jobs.front().outputPath;
        return render(report, one, setUp, false);
    }
    BatchProgress progress(stderr, jobs.size(), !options.quiet && isTerminal(stderr));
    const ProgramReport batchReport = report.through(progress);
    std::vector<int> statuses(jobs.size(), kExitSuccess);
    // Every song is rendered exactly as it is alone, whatever runs beside it.
    runSideBySide(jobs.size(), options.jobs, [&](size_t k) {
        RenderOptions one = options;
        one.songPath = jobs[k].songPath;
        one.outputPath = jobs[k].outputPath;
        // The jobs keep the cores busy; one track thread each, unless asked.
        one.threads = options.threads > 0 ? options.threads : (options.jobs > 1 ? 1 : 0);
        progress.started();
        try {
            statuses[k] = render(batchReport, one, setUp, true);
        } catch (const std::bad_alloc&) {
            statuses[k] = batchReport.fail(kExitOutput, jobs[k].songPath + ": out of memory");
        } catch (const std::exception& error) {
            statuses[k] = batchReport.fail(kExitOutput, jobs[k].songPath + ": " + error.what());
        }
        progress.finished(statuses[k] == kExitSuccess);
    });
    progress.close();

    int worst = kExitSuccess;
    std::vector<std::string> failed;
    for (size_t k = 0; k < jobs.size(); ++k) {
        if (statuses[k] != kExitSuccess) {
            failed.push_back(jobs[k].songPath);
            worst = std::max(worst, statuses[k]);
        }
    }
    if (jobs.size() > 1 && !failed.empty()) {
        std::string names;
        for (size_t i = 0; i < failed.size() && i < 5; ++i) {
            names += (i > 0 ? ", " : "") + failed[i];
        }
        if (failed.size() > 5) {
            names += " and " + std::to_string(failed.size() - 5) + " more";
        }
        report.note(std::to_string(failed.size()) + " of " + std::to_string(jobs.size()) +
                    " songs failed: " + names);
    } else if (jobs.size() > 1 && !options.quiet) {
        report.note(
            formatted("%zu songs rendered in %.2f s", jobs.size(), progress.elapsedSeconds()));
    }
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    return runProgram<RenderUsageError>("orvaly-render", argc, argv, parseRenderOptions,
                                        [](const ProgramReport& report,
                                           const RenderOptions& options) {
                                            switch (options.action) {
                                                case RenderOptions::Action::kHelp:
                                                    return report.printText(renderHelpText());
                                                case RenderOptions::Action::kVersion:
                                                    return report.printText(renderVersionText());
                                                case RenderOptions::Action::kDump:
                                                    return dump(report, options);
                                                case RenderOptions::Action::kRender:
                                                    return renderSongs(report, options);
                                            }
                                            return int(kExitOutput);
                                        });
}
