/*
 * Checks parseRenderOptions and the planning built on it. It covers the defaults, the three ways a
 * value can be written, the help, version and dump actions, and the exact usage messages. It also
 * covers how planRenderJobs pairs each song with its output file, how shardOf splits a list, and
 * how outputFormatFor chooses an audio format. That choice comes from the output's name together
 * with --type, --format and --rate. usageError turns a refusal into its message text, so the
 * tables can compare messages directly.
 */
#include "programs/orvaly-render/render_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Orv {
namespace {

RenderOptions parse(std::vector<const char*> arguments) {
    return parseRenderOptions(arguments);
}

// Returns the message of the RenderUsageError thrown by the parse, or "(accepted)" when nothing is
// thrown; that text matches none of the expected messages, so a parse that wrongly succeeds fails
// its case instead of ending the test.
std::string usageError(std::vector<const char*> arguments) {
    try {
        parse(arguments);
    } catch (const RenderUsageError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(RenderOptions, NoArgumentsRenderTheBuiltInSongToTheDefaultFile) {
    // With nothing given, the built-in song (empty songPath) renders to orvaly_output.wav in
    // 16-bit samples, with no range, quiet off and threads left at 0. Length is capped at one
    // hour: 3600 s × 44 100 frames per second.
    const RenderOptions options = parse({});
    EXPECT_EQ(options.action, RenderOptions::Action::kRender);
    EXPECT_EQ(options.outputPath, "orvaly_output.wav");
    EXPECT_EQ(options.format, SampleFormat::kS16);
    EXPECT_TRUE(options.songPath.empty());
    EXPECT_TRUE(options.recordingsPath.empty());
    EXPECT_FALSE(options.fromFrame);
    EXPECT_FALSE(options.toFrame);
    EXPECT_FALSE(options.quiet);
    EXPECT_EQ(options.threads, 0u);
    EXPECT_EQ(options.maxLengthFrames, 3600u * 44100u) << "an hour";
}

TEST(RenderOptions, TakesValuesSeparateAttachedOrAfterAnEqualsSign) {
    // Every value form appears here: separate (-o a.wav), after '=' (--format=f32), and below,
    // attached (-ob.wav).
    const RenderOptions options =
        parse({"-o", "a.wav", "--format=f32", "--song", "s.bin", "--recordings=r.bin", "--from",
               "1:00", "--to=90.5", "--max-length=120:00", "-q"});
    EXPECT_EQ(options.outputPath, "a.wav");
    EXPECT_EQ(options.format, SampleFormat::kF32);
    EXPECT_EQ(options.inputPaths, std::vector<std::string>{"s.bin"});
    EXPECT_EQ(options.recordingsPath, "r.bin");
    // Times become frames at 44 100 per second: 1:00 is 60 × 44 100 = 2 646 000, and 90.5 s is 90
    // × 44 100 + 22 050; the text of --from is also kept for messages.
    EXPECT_EQ(options.fromFrame, 60u * 44100u);
    EXPECT_EQ(options.toFrame, 90u * 44100u + 22050u);
    EXPECT_EQ(options.fromText, "1:00");
    // 120:00 reads as 120 minutes, which is 7200 seconds.
    EXPECT_EQ(options.maxLengthFrames, 7200u * 44100u);
    EXPECT_TRUE(options.quiet);

    EXPECT_EQ(parse({"-ob.wav"}).outputPath, "b.wav");
    EXPECT_EQ(parse({"--output", "-"}).outputPath, "-");
    // A repeated option does not pile up: the last value replaces the earlier ones, for -o and
    // --format alike.
    EXPECT_EQ(parse({"-o", "x.wav", "-o", "y.wav"}).outputPath, "y.wav") << "the last one counts";

    EXPECT_EQ(parse({"--format", "f32", "--format", "s16"}).format, SampleFormat::kS16);
    EXPECT_EQ(parse({"--threads", "1"}).threads, 1u);
    EXPECT_EQ(parse({"--threads=64"}).threads, 64u);

    // Gain and normalize stay unset unless they are given.
    EXPECT_FALSE(parse({}).gainDb);
    EXPECT_FALSE(parse({}).normalizeDbfs);
    EXPECT_EQ(parse({"--gain", "-6.5"}).gainDb, -6.5);
    EXPECT_EQ(parse({"--gain=+3"}).gainDb, 3.0);
    // --normalize without a value aims at -1 dBFS; written with '=', it takes the given level.
    EXPECT_EQ(parse({"--normalize"}).normalizeDbfs, -1.0) << "-1 dBFS unless a level is given";
    EXPECT_EQ(parse({"--normalize=-0.3"}).normalizeDbfs, -0.3);
}

TEST(RenderOptions, HelpAndVersionWinOverWhatFollows) {
    // Help or version ends the parse as soon as it is seen, so the unknown --bogus after --help is
    // never reached; a -q before -h does not hold help back either.
    EXPECT_EQ(parse({"--help", "--bogus"}).action, RenderOptions::Action::kHelp);
    EXPECT_EQ(parse({"-q", "-h"}).action, RenderOptions::Action::kHelp);
    EXPECT_EQ(parse({"--version"}).action, RenderOptions::Action::kVersion);
    EXPECT_NE(renderHelpText().find("Exit status"), std::string::npos);
    // The version text must begin with the program name and a space.
    EXPECT_EQ(renderVersionText().rfind("orvaly-render ", 0), 0u);
}

TEST(RenderOptions, DumpsStandAlone) {
    // The two dump options make a kDump action that allows --quiet but refuses an output file with
    // a "cannot be combined" message.
    const RenderOptions both =
        parse({"--dump-song", "s.bin", "--dump-recordings=r.bin", "--quiet"});
    EXPECT_EQ(both.action, RenderOptions::Action::kDump);
    EXPECT_EQ(both.dumpSongPath, "s.bin");
    EXPECT_EQ(both.dumpRecordingsPath, "r.bin");
    EXPECT_NE(usageError({"--dump-song", "s.bin", "-o", "x.wav"}).find("cannot be combined"),
              std::string::npos);
}

// Each expected message must begin the error text, because find(...) must return 0; the longer
// messages may therefore be cut short in the table.
TEST(RenderOptions, RejectsWhatCannotBeCarriedOut) {
    struct Case {
        std::vector<const char*> arguments;
        const char* message;
    };
    // Shard I/N needs 0 ≤ I < N, so 3/3, 1/0, 1 and -1/4 fail. --from must come before --to.
    // 0.0000001 s and 0.0000002 s both round to frame 0, at about 0.0044 and 0.0088 frames. "1:00"
    // and "60" are the same frame, 2 646 000. --gain accepts -120..+60 dB without exponents.
    // --normalize accepts -120..0 and excludes --gain.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"-"}, "a song cannot come from standard input; name its file, or give --list -"},
        {{"a.mid", "--song", "b.mid", "-o", "x.wav"},
         "-o names one file, but 2 songs are given; leave -o out to write each beside its song, "
         "or use --output-dir"},
        {{"-o", "x.wav", "--output-dir", "out"}, "-o and --output-dir cannot be combined"},
        {{"--list"}, "--list needs a value"},
        {{"--shard", "3/3"}, "--shard \"3/3\" is not I/N, the I-th of N parts counted from 0"},
        {{"--shard", "1/0"}, "--shard \"1/0\" is not I/N"},
        {{"--shard", "1"}, "--shard \"1\" is not I/N"},
        {{"--shard", "-1/4"}, "--shard \"-1/4\" is not I/N"},
        {{"--shard", "0/4", "-o", "x.wav"}, "--shard splits a list of songs, each to its own file"},
        {{"-o"}, "-o needs a value"},
        {{"--song="}, "--song needs a value"},
        {{"--format", "s32"}, "--format \"s32\" is not s16, s24 or f32"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--threads", "0"}, "--threads \"0\" is not a number from 1 to 64"},
        {{"--threads", "65"}, "--threads \"65\" is not a number from 1 to 64"},
        {{"--threads", "-2"}, "--threads \"-2\" is not a number from 1 to 64"},
        {{"--threads", "two"}, "--threads \"two\" is not a number from 1 to 64"},
        {{"--threads"}, "--threads needs a value"},
        {{"--from", "-1"}, "--from \"-1\" is not a time"},
        {{"--to", "1:75"}, "--to \"1:75\" is not a time"},
        {{"--from", "10", "--to", "10"}, "--from 10 is not before --to 10"},
        {{"--from", "1:00", "--to", "30"}, "--from 1:00 is not before --to 30"},
        {{"--from", "0.0000001", "--to", "0.0000002"},
         "--from 0.0000001 and --to 0.0000002 fall on the same frame, at 0:00.000; the range "
         "holds no frame"},
        {{"--from", "1:00", "--to", "60"},
         "--from 1:00 and --to 60 fall on the same frame, at 1:00.000"},
        {{"--max-length", "0"}, "--max-length must be more than 0"},
        {{"--max-length", "1h"}, "--max-length \"1h\" is not a time"},
        {{"--gain", "loud"}, "--gain \"loud\" is not a level in dB from -120 to +60"},
        {{"--gain", "61"}, "--gain \"61\" is not a level in dB"},
        {{"--gain", "1e3"}, "--gain \"1e3\" is not a level in dB"},
        {{"--gain"}, "--gain needs a value"},
        {{"--normalize=1"}, "--normalize \"1\" is not a level in dB from -120 to 0"},
        {{"--normalize", "--gain", "-3"}, "--gain and --normalize cannot be combined"},
    };
    // On failure the first argument and the actual message are printed; usageError runs the parse
    // a second time to get that message.
    for (const Case& c : cases) {
        EXPECT_EQ(usageError(c.arguments).find(c.message), 0u)
            << c.arguments.front() << " gave: " << usageError(c.arguments);
    }
}

// Without -o, each output sits beside its song with the last extension swapped for .wav.
// --output-dir keeps only the file name. With no song, the built-in one (empty path) goes to the
// default name.
TEST(RenderOptions, EachSongGoesToAFileNamedAfterIt) {
    struct Case {
        std::vector<const char*> arguments;
        std::vector<std::string> listed;  // what --list would add
        std::vector<RenderJob> jobs;      // or none, for the usage error below
        const char* error;
    };
    // dir.v2/c has no extension of its own, so the dot in its directory is ignored and .wav is
    // appended, while notes.tar.mid loses only .mid. Two songs bound for the same file are refused
    // by their paths as given, so a.mid and ./a.mid clash on ./a.wav.
    const Case cases[] = {
        {{}, {}, {{"", "orvaly_output.wav"}}, ""},
        {{"-o", "x.wav"}, {}, {{"", "x.wav"}}, ""},
        {{"--output-dir", "out"}, {}, {{"", "out/orvaly_output.wav"}}, ""},
        {{"a.mid"}, {}, {{"a.mid", "a.wav"}}, ""},
        {{"--song", "a.mid", "-o", "x.wav"}, {}, {{"a.mid", "x.wav"}}, ""},
        {{"dir/a.mid", "b.song", "dir.v2/c", "notes.tar.mid"},
         {},
         {{"dir/a.mid", "dir/a.wav"},
          {"b.song", "b.wav"},
          {"dir.v2/c", "dir.v2/c.wav"},
          {"notes.tar.mid", "notes.tar.wav"}},
         ""},
        {{"a.mid", "--output-dir", "out/"}, {"x/b.mid"}, {{"a.mid", "out/a.wav"}, {"x/b.mid", "out/b.wav"}}, ""},
        {{"--song", "a.mid", "--song", "b.mid"}, {}, {{"a.mid", "a.wav"}, {"b.mid", "b.wav"}}, ""},
        {{"-o", "x.wav"}, {"a.mid", "b.mid"}, {}, "-o names one file, but 2 songs are given"},
        {{"a.mid", "a.song"}, {}, {}, "a.mid and a.song would both be written to a.wav"},
        {{"x/a.mid", "--output-dir", "out"}, {"y/a.mid"}, {}, "x/a.mid and y/a.mid would both be written to out/a.wav"},
        {{"a.mid", "./a.mid"}, {}, {}, "a.mid and ./a.mid would both be written to ./a.wav"},
    };
    for (const Case& c : cases) {
        const RenderOptions options = parse(c.arguments);
        // The listed paths are appended after the command-line ones, the way --list would add
        // them.
        std::vector<std::string> inputs = options.inputPaths;
        inputs.insert(inputs.end(), c.listed.begin(), c.listed.end());
        // A case either plans its jobs and expects no error, or throws and expects no jobs; a
        // count mismatch stops the case and prints the error it expected.
        try {
            const std::vector<RenderJob> jobs = planRenderJobs(options, inputs);
            ASSERT_EQ(jobs.size(), c.jobs.size()) << c.error;
            for (size_t i = 0; i < jobs.size(); ++i) {
                EXPECT_EQ(jobs[i].songPath, c.jobs[i].songPath);
                EXPECT_EQ(jobs[i].outputPath, c.jobs[i].outputPath) << c.jobs[i].songPath;
            }
            EXPECT_STREQ(c.error, "");
        } catch (const RenderUsageError& error) {
            EXPECT_EQ(std::string(error.what()).find(c.error), 0u) << error.what();
            EXPECT_TRUE(c.jobs.empty()) << error.what();
        }
    }
}

// With seven songs s0..s6, shard I/N takes the songs whose index modulo N is I, in list order. So
// 1/3 gives s1 and s4, and 7/8 gives nothing, since there is no index 7. The shards of one N
// together hold each song exactly once.
TEST(RenderOptions, TheShardsOfAListAreDisjointAndHoldEverySong) {
    std::vector<std::string> inputs;
    for (int song = 0; song < 7; ++song) {
        inputs.push_back("s" + std::to_string(song) + ".mid");
    }
    struct Case {
        const char* shard;
        std::vector<std::string> songs;
    };
    const Case cases[] = {
        {"0/1", {"s0.mid", "s1.mid", "s2.mid", "s3.mid", "s4.mid", "s5.mid", "s6.mid"}},
        {"0/3", {"s0.mid", "s3.mid", "s6.mid"}},
        {"1/3", {"s1.mid", "s4.mid"}},
        {"2/3", {"s2.mid", "s5.mid"}},
        {"6/8", {"s6.mid"}},
        {"7/8", {}},
    };
    for (const Case& c : cases) {
        const RenderOptions options = parse({"--shard", c.shard});
        // The plan covers all seven songs, and shardOf picks this shard's jobs from it.
        const std::vector<RenderJob> part = shardOf(options, planRenderJobs(options, inputs));
        std::vector<std::string> songs;
        for (const RenderJob& job : part) {
            songs.push_back(job.songPath);
        }
        EXPECT_EQ(songs, c.songs) << c.shard;
    }
}

// The kind comes from the extension regardless of case (LOUD.WAV, take.2.FLAC). A name with no
// known extension, such as /dev/null or out/.hidden, gives WAV. --type or -T overrides the name,
// which is how "-" becomes FLAC. Samples follow --format, and the rate follows --rate or -r. Opus
// defaults to 48 000 Hz and the others to 44 100.
TEST(RenderOptions, TheOutputsKindComesFromItsNameAndItsSamplesAndRateFromTheOptions) {
    using Kind = AudioFileKind;
    using Samples = SampleFormat;
    struct Case {
        std::vector<const char*> arguments;
        const char* output;
        AudioFileFormat format;
    };
    const Case cases[] = {
        {{}, "x.wav", {Kind::kWav, Samples::kS16, 44100}},
        {{}, "LOUD.WAV", {Kind::kWav, Samples::kS16, 44100}},
        {{}, "/dev/null", {Kind::kWav, Samples::kS16, 44100}},
        {{}, "out/.hidden", {Kind::kWav, Samples::kS16, 44100}},
        {{"--format", "s24"}, "x.wav", {Kind::kWav, Samples::kS24, 44100}},
        {{"--format", "f32", "--rate", "96000"}, "x.wav", {Kind::kWav, Samples::kF32, 96000}},
        {{}, "x.flac", {Kind::kFlac, Samples::kS16, 44100}},
        {{"--format=s24"}, "take.2.FLAC", {Kind::kFlac, Samples::kS24, 44100}},
        {{}, "x.ogg", {Kind::kOggVorbis, Samples::kS16, 44100}},
        {{}, "x.oga", {Kind::kOggVorbis, Samples::kS16, 44100}},
        {{}, "x.opus", {Kind::kOggOpus, Samples::kS16, 48000}},
        {{"-r", "24000"}, "x.opus", {Kind::kOggOpus, Samples::kS16, 24000}},
        {{"--rate", "48000"}, "x.mp3", {Kind::kMp3, Samples::kS16, 48000}},
        {{"--type", "flac"}, "-", {Kind::kFlac, Samples::kS16, 44100}},
        {{"-T", "mp3"}, "x.mp3", {Kind::kMp3, Samples::kS16, 44100}},
    };
    for (const Case& c : cases) {
        // -o and the name are appended so the parse accepts each case, and outputFormatFor is then
        // given that same name.
        std::vector<const char*> arguments = c.arguments;
        arguments.push_back("-o");
        arguments.push_back(c.output);
        const RenderOptions options = parse(arguments);
        // The Windows and WebAssembly builds write 44 100 Hz WAV files only.
        if (!audioFileKindIsAvailable(c.format.kind) ||
            (c.format.framesPerSecond != kFramesPerSecond && !audioFileRatesConvert())) {
            EXPECT_THROW(outputFormatFor(options, c.output), RenderUsageError) << c.output;
            continue;
        }
        const AudioFileFormat format = outputFormatFor(options, c.output);
        EXPECT_EQ(format.kind, c.format.kind) << c.output;
        EXPECT_EQ(format.samples, c.format.samples) << c.output;
        EXPECT_EQ(format.framesPerSecond, c.format.framesPerSecond) << c.output;
    }
}

// Each conflict is refused with its exact message: an extension no writer handles, a --type that
// contradicts the name, float samples for FLAC, --format for Ogg Vorbis, and a rate that Opus or
// MP3 does not store.
TEST(RenderOptions, AnOutputThatCannotHoldWhatIsAskedIsRefusedBeforeRendering) {
    struct Case {
        std::vector<const char*> arguments;
        const char* output;
        const char* message;
    };
    const Case cases[] = {
        {{}, "song.aiff",
         "-o song.aiff: orvaly-render writes .wav, .flac, .ogg, .opus and .mp3 files, not .aiff; "
         "name the file with one of them"},
        {{"--type", "mp3"}, "song.flac", "-o song.flac is named as FLAC, but --type asks for MP3"},
        {{"--format", "f32"}, "song.flac",
         "-o song.flac: FLAC holds 16- or 24-bit samples, not float; --format s16 or s24"},
        {{"--format", "s16"}, "song.ogg",
         "-o song.ogg: --format sets the samples of WAV and FLAC files; Ogg Vorbis encodes the "
         "floats themselves"},
        {{"--rate", "44100"}, "song.opus",
         "-o song.opus: Opus stores 8000, 12000, 16000, 24000 or 48000 Hz, not 44100; choose one "
         "with --rate"},
        {{"--rate", "96000"}, "song.mp3",
         "-o song.mp3: MP3 stores 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 "
         "Hz, not 96000; choose one with --rate"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> arguments = c.arguments;
        arguments.push_back("-o");
        arguments.push_back(c.output);
        const RenderOptions options = parse(arguments);
        try {
            outputFormatFor(options, c.output);
            ADD_FAILURE() << c.output << " was taken";
        } catch (const RenderUsageError& error) {
            // A build without the codecs refuses the other kinds first.
            const std::optional<AudioFileKind> kind = audioFileKindOfName(c.output);
            // In such a build a --type that clashes with the name still gives its own message, so
            // only the other cases expect the WAV-only one.
            const bool wavOnly = kind && !audioFileKindIsAvailable(*kind) &&
                                 std::string(c.message).find("--type") == std::string::npos;
            if (wavOnly) {
                EXPECT_NE(std::string(error.what()).find("this build of orvaly-render writes WAV "
                                                         "files only"),
                          std::string::npos)
                    << error.what();
            } else {
                EXPECT_EQ(std::string(error.what()), c.message);
            }
        }
    }
    // --rate refuses 7999, 192001, a unit suffix and a negative rate; --type refuses a kind it
    // does not know.
    for (const char* rate : {"7999", "192001", "44.1k", "-48000"}) {
        EXPECT_THROW(parse({"--rate", rate}), RenderUsageError) << rate;
    }
    EXPECT_THROW(parse({"--type", "aiff"}), RenderUsageError);
}

// With --type flac, outputs named after songs take .flac, and --output-dir drops the song's
// directory, so b/c.mid becomes out/c.flac.
TEST(RenderOptions, FilesNamedAfterSongsTakeTheTypesExtension) {
    const RenderOptions options = parse({"--type", "flac", "--output-dir", "out", "a.mid", "b/c.mid"});
    const std::vector<RenderJob> jobs = planRenderJobs(options, options.inputPaths);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].outputPath, "out/a.flac");
    EXPECT_EQ(jobs[1].outputPath, "out/c.flac");
}

}  // namespace
}  // namespace Orv
