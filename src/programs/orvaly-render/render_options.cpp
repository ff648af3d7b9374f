/*
 * Parses orvaly-render's command line into RenderOptions, then turns those options into render
 * jobs and an output format. ArgumentReader walks the arguments once and splits each into a name
 * and an optional attached value. parseRenderOptions dispatches on that name and checks single
 * values as they come, then checks combinations of options once every argument has been read.
 * planRenderJobs pairs each song with an output path and refuses two songs that would land on one
 * file; shardOf keeps this task's share of those jobs, and outputFormatFor settles the file's
 * kind, samples and rate. Every refusal is thrown as a RenderUsageError.
 */
#include "programs/orvaly-render/render_options.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "programs/version/version.h"
#include "render/frame_time.h"

namespace Orv {

namespace fs = std::filesystem;

namespace {

// A single forward pass over the arguments, with next_ as the cursor. advance() must run before
// name() or value(), and value() may consume the argument that follows, so the caller's loop sees
// only what is left.
class ArgumentReader {
public:
    explicit ArgumentReader(std::span<const char* const> arguments) : arguments_(arguments) {}

    bool done() const { return next_ >= arguments_.size(); }

    // Splits the next argument into its option name and, for "--name=value"
    // and "-oVALUE", the attached value.
    void advance() {
        // name_ and attached_ are views into the caller's argument strings, not copies. They stay
        // valid only while those strings live.
        const std::string_view argument = arguments_[next_++];
        // Cleared on each argument, so an attached value from the previous one is never taken for
        // this one's.
        attached_.reset();
        // Long options split at the first '=': "--gain=-6" gives the name "--gain" and the value
        // "-6". Without '=', find returns npos, so substr keeps the whole argument as the name.
        if (argument.starts_with("--")) {
            const size_t equals = argument.find('=');
            name_ = argument.substr(0, equals);
            if (equals != std::string_view::npos) {
                attached_ = argument.substr(equals + 1);
            }
        } else if (argument.size() > 2 && argument[0] == '-') {
            name_ = argument.substr(0, 2);
            attached_ = argument.substr(2);
        } else {
            name_ = argument;
        }
    }

    std::string_view name() const { return name_; }

    // An attached value wins over the next argument. Otherwise the next argument is taken whatever
    // it looks like, so "--gain -12" reads "-12" even though it starts with '-'. An empty value is
    // refused in both cases, including "--normalize=".
    std::string value() {
        if (attached_) {
            return requireNonEmpty(*attached_);
        }
        if (done()) {
            throw RenderUsageError(std::string(name_) + " needs a value");
        }
        return requireNonEmpty(arguments_[next_++]);
    }

    // Lets an option take its value only when it is attached. "--normalize -3" therefore leaves
    // "-3" as the next argument, which then fails as the unknown option "-3".
    bool hasAttachedValue() const { return attached_.has_value(); }

    // Used by flags, so that "--quiet=yes" or "-qx" is refused instead of being silently dropped.
    void noValue() const {
        if (attached_) {
            throw RenderUsageError(std::string(name_) + " takes no value");
        }
    }

private:
    std::string requireNonEmpty(std::string_view value) const {
        if (value.empty()) {
            throw RenderUsageError(std::string(name_) + " needs a value");
        }
        return std::string(value);
    }

    std::span<const char* const> arguments_;
    size_t next_ = 0;
    std::string_view name_;
    std::optional<std::string_view> attached_;
};

uint64_t timeValue(std::string_view option, const std::string& text) {
    // Turns the text into a frame count through parseTimeFrames. A refusal quotes the option and
    // its text, so the user sees which of --from, --to or --max-length failed.
    const std::optional<uint64_t> frames = parseTimeFrames(text);
    if (!frames) {
        throw RenderUsageError(
            std::string(option) + " \"" + text +
            "\" is not a time: give seconds (75, 75.5) or minutes and seconds (1:15, 1:15.5)");
    }
    return *frames;
}

// Decibels from -120 to `highest`: "-6", "+3.5", "0".
double decibelValue(std::string_view option, const std::string& text, double highest) {
    // strtod alone would accept "inf", "nan", hex and exponent forms and leading spaces. The
    // character whitelist refuses those, and the end-pointer check refuses trailing text such as
    // "3-". The range test is written negated so that any value strtod leaves unordered also
    // fails.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const bool digitsOnly = text.find_first_not_of("+-.0123456789") == std::string::npos;
    if (!digitsOnly || end != text.c_str() + text.size() ||
        !(value >= -120.0 && value <= highest)) {
        // The message names the top of the range as "0" when highest is 0.0 and as "+60"
        // otherwise.
        throw RenderUsageError(std::string(option) + " \"" + text +
                               "\" is not a level in dB from -120 to " +
                               (highest == 0.0 ? std::string("0") : std::string("+60")));
    }
    return value;
}

// "I/N", I from 0 to N - 1: a Slurm array task's id and the array's size.
void parseShard(const std::string& text, RenderOptions& options) {
    // For "2/4" the index is 2 and the count is 4; without a slash, both values are left empty and
    // the text is refused.
    const size_t slash = text.find('/');
    const std::optional<uint64_t> index =
        slash == std::string::npos ? std::nullopt : parseDigits(text.substr(0, slash), 7);
    const std::optional<uint64_t> count =
        slash == std::string::npos ? std::nullopt : parseDigits(text.substr(slash + 1), 7);
    // Refuses a count of 0 and an index that is not below the count, so "4/4" and "0/0" both fail
    // while "3/4" passes.
    if (!index || !count || *count == 0 || *index >= *count) {
        throw RenderUsageError("--shard \"" + text +
                               "\" is not I/N, the I-th of N parts counted from 0 (0/4 to 3/4)");
    }
    options.shardIndex = uint32_t(*index);
    options.shardCount = uint32_t(*count);
}

// One message shared by both places that check -o against several songs: the parser and
// planRenderJobs.
std::string manySongsToOneFile(size_t songs) {
    return "-o names one file, but " + std::to_string(songs) +
           " songs are given; leave -o out to write each beside its song, or use --output-dir";
}

}  // namespace

// Every argument is checked in order, so an earlier bad option throws even if --help comes after
// it. Help and version return at once and skip the checks that follow the loop.
RenderOptions parseRenderOptions(std::span<const char* const> arguments) {
    RenderOptions options;
    // Set by any argument other than --quiet and the two dumps, so that a dump mixed with
    // rendering can be refused after the loop.
    bool renderOptionGiven = false;
    ArgumentReader reader(arguments);
    while (!reader.done()) {
        reader.advance();
        const std::string_view name = reader.name();
        if (name == "-h" || name == "--help") {
            reader.noValue();
            options.action = RenderOptions::Action::kHelp;
            return options;
        }
        if (name == "--version") {
            reader.noValue();
            options.action = RenderOptions::Action::kVersion;
            return options;
        }
        if (name == "-q" || name == "--quiet") {
            reader.noValue();
            options.quiet = true;
        } else if (name == "--dump-song") {
            options.dumpSongPath = reader.value();
        } else if (name == "--dump-recordings") {
            options.dumpRecordingsPath = reader.value();
        } else {
            renderOptionGiven = true;
            if (name == "-o" || name == "--output") {
                // outputGiven records that -o was given. The checks after the loop and
                // outputFormatFor go by this flag rather than by what outputPath holds.
                options.outputPath = reader.value();
                options.outputGiven = true;
            } else if (name == "--output-dir") {
                options.outputDir = reader.value();
            } else if (name == "--list") {
                options.inputListPath = reader.value();
            } else if (name == "--shard") {
                parseShard(reader.value(), options);
            } else if (name == "--format") {
                const std::string format = reader.value();
                if (format == "s16") {
                    options.format = SampleFormat::kS16;
                } else if (format == "s24") {
                    options.format = SampleFormat::kS24;
                } else if (format == "f32") {
                    options.format = SampleFormat::kF32;
                } else {
                    throw RenderUsageError("--format \"" + format + "\" is not s16, s24 or f32");
                }
                // outputFormatFor checks the sample format against the file's kind only when this
                // flag is set; otherwise the format's default stands.
                options.formatGiven = true;
            } else if (name == "-T" || name == "--type") {
                const std::string type = reader.value();
                options.outputKind = audioFileKindNamed(type);
                if (!options.outputKind) {
                    throw RenderUsageError("--type \"" + type +
                                           "\" is not wav, flac, ogg, opus or mp3");
                }
            } else if (name == "-r" || name == "--rate") {
                const std::string rate = reader.value();
                // parseDigits is given 6 as its limit, and the accepted range is then the build's
                // minimum and maximum output rates.
                const std::optional<uint64_t> hertz = parseDigits(rate, 6);
                if (!hertz || *hertz < kMinOutputFramesPerSecond ||
                    *hertz > kMaxOutputFramesPerSecond) {
                    throw RenderUsageError("--rate \"" + rate + "\" is not a rate in Hz from " +
                                           std::to_string(kMinOutputFramesPerSecond) + " to " +
                                           std::to_string(kMaxOutputFramesPerSecond));
                }
                options.outputRate = uint32_t(*hertz);
            } else if (name == "--gain") {
                options.gainDb = decibelValue(name, reader.value(), kMaxGainDb);
            } else if (name == "--normalize") {
                // A bare --normalize means kDefaultNormalizeDbfs. Only "--normalize=DBFS" sets the
                // level, and that level may go no higher than 0 dBFS.
                options.normalizeDbfs = reader.hasAttachedValue()
                                            ? decibelValue(name, reader.value(), 0.0)
                                            : kDefaultNormalizeDbfs;
            } else if (name == "--song") {
                // The same list as plain SONG arguments, in command-line order.
                options.inputPaths.push_back(reader.value());
            } else if (name == "--recordings") {
                options.recordingsPath = reader.value();
            } else if (name == "--setup") {
                options.setUp = reader.value();
            } else if (name == "--threads") {
                const std::string count = reader.value();
                const std::optional<uint64_t> threads = parseDigits(count, 3);
                // Zero is refused here, so a threads value of 0 in options still means that none
                // was given, and render() then picks the default.
                if (!threads || *threads < 1 || *threads > kMaxRenderThreads) {
                    throw RenderUsageError("--threads \"" + count +
                                           "\" is not a number from 1 to " +
                                           std::to_string(kMaxRenderThreads));
                }
                options.threads = unsigned(*threads);
            } else if (name == "-j" || name == "--jobs") {
                const std::string count = reader.value();
                const std::optional<uint64_t> jobs = parseDigits(count, 3);
                if (!jobs || *jobs < 1 || *jobs > kMaxRenderJobs) {
                    throw RenderUsageError("--jobs \"" + count + "\" is not a number from 1 to " +
                                           std::to_string(kMaxRenderJobs));
                }
                options.jobs = unsigned(*jobs);
            } else if (name == "--from") {
                // The text is kept beside the frame count so that checkRangeOrder can quote what
                // the user typed.
                options.fromText = reader.value();
                options.fromFrame = timeValue(name, options.fromText);
            } else if (name == "--max-length") {
                options.maxLengthFrames = timeValue(name, reader.value());
                if (options.maxLengthFrames == 0) {
                    throw RenderUsageError("--max-length must be more than 0");
                }
            } else if (name == "--to") {
                options.toText = reader.value();
                options.toFrame = timeValue(name, options.toText);
            } else if (name == "-") {
                throw RenderUsageError(
                    "a song cannot come from standard input; name its file, or give --list - "
                    "to read the songs' paths there");
            } else if (name.starts_with("-")) {
                throw RenderUsageError("unknown option " + std::string(name));
            } else {
                // Any argument that does not start with '-' is a song path.
                options.inputPaths.emplace_back(name);
            }
        }
    }

    // The dump action is chosen only after every argument is read, so the check above sees
    // rendering options given either before or after the dump options. --quiet may still be
    // combined with a dump.
    if (!options.dumpSongPath.empty() || !options.dumpRecordingsPath.empty()) {
        if (renderOptionGiven) {
            throw RenderUsageError(
                "--dump-song and --dump-recordings only write the built-in data; "
                "they cannot be combined with rendering options");
        }
        options.action = RenderOptions::Action::kDump;
    }
    // These checks run after the loop, so the order of options on the command line does not change
    // which combinations are refused.
    if (options.shardCount > 1 && options.outputGiven) {
        throw RenderUsageError("--shard splits a list of songs, each to its own file; -o names one");
    }
    if (options.outputGiven && !options.outputDir.empty()) {
        throw RenderUsageError("-o and --output-dir cannot be combined: -o names the one file");
    }
    // Only songs named on the command line are counted here. Songs from --list are known later,
    // and planRenderJobs repeats this check over the full list.
    if (options.outputGiven && options.inputPaths.size() > 1) {
        throw RenderUsageError(manySongsToOneFile(options.inputPaths.size()));
    }
    if (options.gainDb && options.normalizeDbfs) {
        throw RenderUsageError(
            "--gain and --normalize cannot be combined: --normalize sets the gain");
    }
    if (options.fromFrame && options.toFrame) {
        // The range order is checked only when both ends are given.
        checkRangeOrder(*options.fromFrame, options.fromText, *options.toFrame, options.toText);
    }
    return options;
}

// The path keeps its folder unless outputDir is set, and replace_extension adds the dot when it is
// missing. For example, "songs/a.mid" becomes "songs/a.wav", or "out/a.wav" with outputDir "out"
// or "out/", with no doubled slash.
std::string outputNamedAfter(const std::string& songPath, const std::string& outputDir,
                             const std::string& extension) {
    fs::path file(songPath);
    file.replace_extension(extension);
    if (outputDir.empty()) {
        return file.string();
    }
    return outputDir + (outputDir.ends_with('/') ? "" : "/") + file.filename().string();
}

std::vector<RenderJob> planRenderJobs(const RenderOptions& options,
                                      const std::vector<std::string>& inputs) {
    // With no --type, names are made with the WAV extension.
    const std::string extension =
        audioFileExtension(options.outputKind.value_or(AudioFileKind::kWav));
    // No songs means the built-in song, written as one job with an empty song path. With
    // --output-dir, the output file is named after outputPath inside that folder.
    if (inputs.empty()) {
        const std::string output = options.outputDir.empty()
                                       ? options.outputPath
                                       : outputNamedAfter(options.outputPath, options.outputDir,
                                                          extension);
        return {RenderJob{"", output}};
    }
    // Repeats the parser's -o check, now with songs from --list included.
    if (options.outputGiven && inputs.size() > 1) {
        throw RenderUsageError(manySongsToOneFile(inputs.size()));
    }
    std::vector<RenderJob> jobs;
    for (const std::string& input : inputs) {
        const std::string output =
            options.outputGiven ? options.outputPath
                                : outputNamedAfter(input, options.outputDir, extension);
        // Paths are compared after lexical normalisation, so "out/a.wav" and "out/./a.wav" clash.
        // "x/a.mid" and "x/a.kar" also clash, since both become "x/a.wav", and so do "p/a.mid" and
        // "q/a.mid" under one --output-dir.
        for (const RenderJob& earlier : jobs) {
            if (fs::path(earlier.outputPath).lexically_normal() ==
                fs::path(output).lexically_normal()) {
                throw RenderUsageError(earlier.songPath + " and " + input +
                                       " would both be written to " + output +
                                       "; render them into different folders");
            }
        }
        jobs.push_back({input, output});
    }
    return jobs;
}

std::vector<RenderJob> shardOf(const RenderOptions& options, std::vector<RenderJob> jobs) {
    // A count of 0 or 1 means no sharding, and the jobs are returned unchanged.
    if (options.shardCount <= 1) {
        return jobs;
    }
    std::vector<RenderJob> part;
    // Jobs are dealt out round-robin. With 10 jobs and "1/4", places 1, 5 and 9 are kept, so
    // together the N parts cover every job exactly once.
    for (size_t place = options.shardIndex; place < jobs.size(); place += options.shardCount) {
        part.push_back(std::move(jobs[place]));
    }
    return part;
}

AudioFileFormat outputFormatFor(const RenderOptions& options, const std::string& outputPath) {
    // The "-o " prefix appears only when -o was given, so error messages quote what the user
    // actually typed.
    const std::string named = (options.outputGiven ? "-o " : "") + outputPath;
    AudioFileFormat format;
    // Empty without an extension, and for a name like ".hidden".
    const std::string extension =
        outputPath == "-" ? std::string() : fs::path(outputPath).extension().string();
    if (extension.empty()) {
        format.kind = options.outputKind.value_or(AudioFileKind::kWav);
    } else {
        // A known extension decides the kind; an unknown one is refused rather than overridden by
        // --type.
        const std::optional<AudioFileKind> kind = audioFileKindOfName(outputPath);
        if (!kind) {
            throw RenderUsageError(named + ": orvaly-render writes .wav, .flac, .ogg, .opus and "
                                           ".mp3 files, not " + extension +
                                   "; name the file with one of them");
        }
        // An extension and a --type that disagree are refused, never resolved silently in favour
        // of one.
        if (options.outputKind && *options.outputKind != *kind) {
            throw RenderUsageError(named + " is named as " + audioFileKindTitle(*kind) +
                                   ", but --type asks for " +
                                   audioFileKindTitle(*options.outputKind));
        }
        format.kind = *kind;
    }
    if (!audioFileKindIsAvailable(format.kind)) {
        throw RenderUsageError(named + ": this build of orvaly-render writes WAV files only, not " +
                               audioFileKindTitle(format.kind));
    }
    if (options.formatGiven) {
        // The file's kind must be able to hold the chosen sample format. FLAC gets its own message
        // because it refuses only floats; for the other kinds, --format does not apply at all.
        if (!audioFileKindHolds(format.kind, options.format)) {
            throw RenderUsageError(
                format.kind == AudioFileKind::kFlac
                    ? named + ": FLAC holds 16- or 24-bit samples, not float; --format s16 or s24"
                    : named + ": --format sets the samples of WAV and FLAC files; " +
                          audioFileKindTitle(format.kind) + " encodes the floats themselves");
        }
        format.samples = options.format;
    }
    // With no --rate, the default rate is the one for the file's kind.
    format.framesPerSecond = options.outputRate.value_or(defaultFramesPerSecond(format.kind));
    // A non-empty result is the list of rates this kind stores, and it is quoted in the error
    // message.
    if (const std::string rates = ratesRefusedBy(format.kind, format.framesPerSecond);
        !rates.empty()) {
        throw RenderUsageError(named + ": " + audioFileKindTitle(format.kind) + " stores " + rates +
                               " Hz, not " + std::to_string(format.framesPerSecond) +
                               "; choose one with --rate");
    }
    // Any rate other than the engine's own is allowed only when this build can convert between
    // rates.
    if (format.framesPerSecond != kFramesPerSecond && !audioFileRatesConvert()) {
        throw RenderUsageError("this build of orvaly-render renders at " +
                               std::to_string(kFramesPerSecond) + " Hz only");
    }
    return format;
}

// The whole text that main prints for -h and --help, returned as a single raw string.
std::string renderHelpText() {
    return R"(Usage: orvaly-render [OPTION]... [SONG]...
Render songs through the orvaly synthesizer into audio files (WAV, FLAC,
Ogg Vorbis, Opus or MP3, stereo, 44100 Hz unless --rate says otherwise) as
fast as the machine allows. With no SONG the built-in song goes to
orvaly_output.wav, byte for byte the file that "orvaly -wav" writes.
Each SONG, a Standard MIDI File or a song stream, goes to a file named
after it (song.mid to song.wav), beside it or in --output-dir; a MIDI file
goes through "orvaly-midi import"'s default mapping, with its summary on
standard error. A song that fails is named with its reason, and the others
are still written.

  -o, --output FILE        write the file to FILE, for the built-in song or
                           one SONG; its extension gives its kind (.wav,
                           .flac, .ogg, .opus, .mp3); "-" writes it to
                           standard output (default: orvaly_output.wav, or
                           named after SONG)
      --output-dir DIR     write each song's file into DIR (made if missing)
  -T, --type TYPE          wav, flac, ogg, opus or mp3: the kind of files
                           named after songs and of standard output
      --format FORMAT      the samples of WAV and FLAC files: s16, 16-bit,
                           clipped to full scale (default); s24, 24-bit;
                           f32 (WAV only), the engine's floats unchanged
  -r, --rate HZ            the file's rate, 8000 to 192000 (default 44100,
                           Opus 48000), converted from the engine's 44100 Hz
      --song FILE          a SONG to render, as if given as an argument
      --list FILE          also render the songs FILE names, a path a line;
                           "-" reads them from standard input
      --shard I/N          render only song k of the list where k mod N is
                           I (from 0): the I-th of N disjoint parts, for N
                           tasks of a scheduler (SLURM_ARRAY_TASK_ID)
      --recordings FILE    use the four recording blocks in FILE (65536 bytes)
                           instead of the built-in recordings
      --setup NAME|FILE    the tracks' sounds and, for a MIDI file, where
                           its parts go: "song" (the built-in song's), "gm"
                           (General MIDI), or a set-up FILE (TOML; see
                           docs/setups.md); by default a MIDI file that
                           orvaly-midi export did not write plays on "gm",
                           everything else on "song"
      --from TIME          start the output at TIME
      --to TIME            end the output at TIME; TIME is seconds or m:ss,
                           with an optional fraction (75, 75.5, 1:15, 1:15.5);
                           rendering always starts at 0:00, so a range sounds
                           exactly as it does in the whole song
      --threads N          render the tracks on N threads (default: one per
                           processor core, or 1 with --jobs); the file is the
                           same for any N, and 1 renders the tracks one after
                           the other
  -j, --jobs N             render N songs side by side (default 1); each file
                           is the same for any N
      --max-length TIME    render songs up to TIME long (default 60:00); a
                           longer song, or a --to past TIME, is refused
      --gain DB            multiply every sample by DB decibels (-120 to +60)
      --normalize[=DBFS]   render twice: measure the peak, then bring it to
                           DBFS (default -1, at most 0)
  -q, --quiet              no progress bar, no summary and no notes, only errors
      --dump-song FILE     write the built-in song stream to FILE and exit
      --dump-recordings FILE
                           write the built-in recordings to FILE and exit
  -h, --help               show this help and exit
      --version            show the version and exit

A song lasts until its last event plus 1025 ticks, so the WAV header is
complete before rendering begins. When standard error is a terminal and
--quiet is not given, a progress bar and a closing summary (audio duration,
render time, real-time factor, peak level, samples clipped by the 16-bit
conversion) appear there. Samples clipped by the 16-bit conversion are
reported in one line on standard error in any case, unless --quiet.

Exit status (of several songs, the highest of theirs):
  0  the file was written
  1  the output could not be created or written
  2  usage error: unknown option, bad value, bad time range, a range
     too long for one WAV file, a song longer than --max-length, or an
     output that cannot hold what is asked (its kind, samples or rate)
  3  a song, --list, --recordings or --setup file cannot be read or is
     malformed
)";
}

// The same version line as the program's other commands, under this program's name.
std::string renderVersionText() {
    return versionText("orvaly-render");
}

}  // namespace Orv
