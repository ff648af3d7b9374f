/*
 * Checks parseSetUpFile, which turns TOML text into a SetUp of tracks and samples and reads any
 * sample_file through a SampleFileReader. A fake reader serves waves from an in-memory map and
 * counts its reads, which shows whether a wave shared by tracks is read once. One table-driven
 * test feeds broken texts and compares each SetUpError message, which carries the file name, the
 * line, and the track, effect, sampler or midi section at fault. The other tests check the
 * defaults and order of parsed settings, and that a file's wave reaches a sampler voice built by
 * EngineBuilder unchanged when played on its root key.
 */
#include "song/setup_file.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "engine/engine_builder.h"
#include "instruments/sampler.h"
#include "samples/sample_ids.h"

namespace Orv {
namespace {

// Waves by path, as a composer's folder would hold them.
class FakeSampleFiles : public SampleFileReader {
public:
    // The count rises before the lookup, so failed reads count too. An unknown path throws a
    // runtime_error, and the parser puts its text after the sample_file name, as the "missing
    // sample file" case expects.
    SampleFile read(const std::string& path) const override {
        ++reads;
        const auto found = files.find(path);
        if (found == files.end()) {
            throw std::runtime_error("cannot open: No such file or directory");
        }
        return found->second;
    }

    // Each entry holds the values and then the rate. half_rate.wav runs at half of bell.wav's
    // rate, so its root frequency comes out twice as high. empty.wav has no values, which brings
    // out the "holds no sound" error.
    std::map<std::string, SampleFile> files{
        {"bell.wav", {{0.0f, 0.5f, 1.0f, 0.5f}, 44100}},
        {"half_rate.wav", {{0.25f, -0.25f}, 22050}},
        {"empty.wav", {{}, 44100}},
    };
    // Mutable so that the const read can count.
    mutable int reads = 0;
};

// Every expected message starts with "my.toml" because this name is passed. With no reader, any
// sample_file is refused, as ASampleFileNeedsAReader shows.
SetUp parsed(const std::string& text, const SampleFileReader* files = nullptr) {
    return parseSetUpFile(text, "my.toml", files);
}

TEST(SetUpFile, ABadFileNamesItsLineAndKey) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const std::string track = "[[track]]\nsample = \"saw\"\n";
    std::string seventeenTracks;
    for (int t = 0; t < 17; ++t) {
        seventeenTracks += track;
    }
    std::string nineEffects = track;
    for (int e = 0; e < 9; ++e) {
        nineEffects += "[[track.effect]]\nkind = \"gain\"\n";
    }
    const Case cases[] = {
        {"not TOML", "[[track]\n", "my.toml:1:9: "},
        // Letters the TOML reader cannot take as they stand, anywhere.
        {"a letter to escape", "# Caf\xC3\xA9\n" + track,
         "my.toml:1: the character U+00E9 must be written as \\u00E9 inside double quotes "
         "(letters U+00A1 to U+0499 and U+FB46 to U+FEFE cannot stand as they are, even in a "
         "comment)"},
        {"a letter to escape in a name", track + "name = \"\xD0\x96\"\n",
         "my.toml:3: the character U+0416 must be written as \\u0416 inside double quotes "
         "(letters U+00A1 to U+0499 and U+FB46 to U+FEFE cannot stand as they are, even in a "
         "comment)"},
        {"no track", "# nothing\n",
         "my.toml:1: no [[track]]: a set-up gives at least one track its sound"},
        {"unknown top-level key", "tempo = 120\n" + track,
         "my.toml:1: unknown key \"tempo\"; a set-up holds [[track]] tables"},
        {"track as a plain table", "[track]\nsample = \"saw\"\n",
         "my.toml:1: \"track\" must be tables, each written [[track]]"},
        {"unknown track key", track + "volum = 1.0\n",
         "my.toml:3: track 0: unknown key \"volum\" (a track has name, sample or sample_file "
         "with root_key, loop, volume, pan, sampler, effect and midi)"},
        {"wrong type", track + "volume = \"loud\"\n",
         "my.toml:3: track 0: \"volume\" must be a number, not a string"},
        {"loop not a boolean", track + "loop = 1\n",
         "my.toml:3: track 0: \"loop\" must be true or false, not a number"},
        {"pan out of range", track + track + "pan = 1.5\n",
         "my.toml:5: track 1: \"pan\" is 1.5, outside 0 to 1"},
        {"not a number", track + "volume = nan\n",
         "my.toml:3: track 0: \"volume\" is nan, outside 0 to 16"},
        {"sampler as a value", track + "sampler = 1\n",
         "my.toml:3: track 0: \"sampler\" must be a table, not a number"},
        {"unknown sampler key", track + "[track.sampler]\nattack = 0.1\n",
         "my.toml:4: track 0, sampler: unknown key \"attack\" (a sampler has glide_seconds, "
         "tune_semitones, attack_seconds, decay_seconds, sustain_level, release_seconds)"},
        {"envelope time of 0", track + "[track.sampler]\nrelease_seconds = 0\n",
         "my.toml:4: track 0, sampler: \"release_seconds\" is 0, outside 0.0001 to 60"},
        {"sustain above 1", track + "[track.sampler]\nsustain_level = 2\n",
         "my.toml:4: track 0, sampler: \"sustain_level\" is 2, outside 0 to 1"},
        {"no sample", "[[track]]\nvolume = 1.0\n",
         "my.toml:1: track 0: no sample; give \"sample\" (one of sine, saw, triangle, square, "
         "pulse, noise, pad, kick, snare, hat, crash) or \"sample_file\""},
        {"unknown sample", "[[track]]\nsample = \"piano\"\n",
         "my.toml:2: track 0: no sample is called \"piano\"; the bank's are sine, saw, "
         "triangle, square, pulse, noise, pad, kick, snare, hat, crash"},
        {"two samples", "[[track]]\nsample = \"saw\"\nsample_file = \"bell.wav\"\nroot_key = 60\n",
         "my.toml:3: track 0: \"sample\" and \"sample_file\" both given; a track plays one"},
        {"root key of a bank sample", track + "root_key = 60\n",
         "my.toml:3: track 0: \"root_key\" belongs to a sample_file; a bank sample has its own"},
        {"file without root key", "[[track]]\nsample_file = \"bell.wav\"\n",
         "my.toml:2: track 0: \"sample_file\" needs \"root_key\", the MIDI note at which the "
         "file plays as recorded"},
        {"root key not whole", "[[track]]\nsample_file = \"bell.wav\"\nroot_key = 60.5\n",
         "my.toml:3: track 0: \"root_key\" must be a whole number, a MIDI note from 0 to 127"},
        {"root key out of range", "[[track]]\nsample_file = \"bell.wav\"\nroot_key = 128\n",
         "my.toml:3: track 0: \"root_key\" is 128, outside 0 to 127"},
        {"missing sample file", "[[track]]\nsample_file = \"gone.wav\"\nroot_key = 60\n",
         "my.toml:2: track 0: sample_file \"gone.wav\": cannot open: No such file or directory"},
        {"sample file without sound", "[[track]]\nsample_file = \"empty.wav\"\nroot_key = 60\n",
         "my.toml:2: track 0: sample_file \"empty.wav\" holds no sound"},
        {"too many tracks", seventeenTracks,
         "my.toml:33: track 16: the engine has 16 tracks, 0 to 15"},
        {"effect as a table", track + "[track.effect]\nkind = \"gain\"\n",
         "my.toml:3: track 0: \"effect\" must be tables, each written [[track.effect]]"},
        {"too many effect slots", nineEffects,
         "my.toml:19: track 0, effect 8: a chain holds at most 8 effects"},
        {"effect without kind", track + "[[track.effect]]\nfactor = 2\n",
         "my.toml:3: track 0, effect 0: no \"kind\"; give one of filter, chorus, reverb, gain, "
         "delay"},
        {"unknown effect kind", track + "[[track.effect]]\nkind = \"flanger\"\n",
         "my.toml:4: track 0, effect 0: no effect kind is called \"flanger\"; the kinds are "
         "filter, chorus, reverb, gain, delay"},
        {"parameter of another kind", track + "[[track.effect]]\nkind = \"gain\"\nfeedback = 1\n",
         "my.toml:5: track 0, effect 0: unknown key \"feedback\" (a gain has factor)"},
        {"effect value beyond a float",
         track + "[[track.effect]]\nkind = \"gain\"\nfactor = 1e39\n",
         "my.toml:5: track 0, effect 0: \"factor\" is 1e+39, outside -3.40282e+38 to "
         "3.40282e+38"},
        // What a track plays of General MIDI.
        {"unknown family", track + "[track.midi]\nfamilies = [\"kazoo\"]\n",
         "my.toml:4: track 0, midi: no family of programs is called \"kazoo\"; General MIDI's "
         "are piano, chromatic percussion, organ, guitar, bass, strings, ensemble, brass, "
         "reed, pipe, synth lead, synth pad, synth effects, ethnic, percussive, sound effects"},
        {"program out of range", track + "[track.midi]\nprograms = [0]\n",
         "my.toml:4: track 0, midi: \"programs\" must be a whole number from 1 to 128"},
        {"a program on two tracks",
         track + "[track.midi]\nprograms = [5]\n" + track + "[track.midi]\nprograms = [5]\n",
         "my.toml:8: track 1, midi: program 5 already goes to track 0"},
        {"a key on two tracks",
         track + "[track.midi.keys]\n36 = 57\n" + track + "[track.midi.keys]\n36 = 60\n",
         "my.toml:8: track 1, midi: key 36 already goes to track 0"},
        {"a key that is no key", track + "[track.midi.keys]\n128 = 57\n",
         "my.toml:4: track 0, midi: the key \"128\" is not a channel-10 key, a whole number "
         "from 0 to 127"},
        {"a ring without keys", track + "[track.midi]\nring_seconds = 0.1\n",
         "my.toml:4: track 0, midi: \"ring_seconds\" belongs to a drum, a track with \"keys\""},
        {"unknown midi key", track + "[track.midi]\nchannel = 3\n",
         "my.toml:4: track 0, midi: unknown key \"channel\" (midi has families, programs, keys "
         "and ring_seconds)"},
    };
    // One reader serves every case. Only the sample_file cases reach it.
    FakeSampleFiles files;
    for (const Case& c : cases) {
        // If parsing returns, the case failed. Only SetUpError is caught, so any other exception
        // leaves the loop and gtest fails the whole test.
        try {
            parsed(c.text, &files);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const SetUpError& error) {
            // A syntax error's wording is toml++'s: its position is ours to check.
            const std::string message = error.what();
            // rfind from position 0 returns 0 only when the message begins with the expected text.
            if (std::string(c.what) == "not TOML") {
                EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
            } else {
                EXPECT_EQ(message, c.message) << c.what;
            }
        }
    }
}

TEST(SetUpFile, ASampleFileNeedsAReader) {
    try {
        parsed("[[track]]\nsample_file = \"bell.wav\"\nroot_key = 69\n");
        ADD_FAILURE() << "accepted";
    } catch (const SetUpError& error) {
        EXPECT_STREQ(error.what(),
                     "my.toml:2: track 0: sample_file \"bell.wav\": this set-up cannot read files");
    }
}

// A pluck with an envelope and a reverb, then a kick with loop given, then a pad with nothing but
// its sample.
TEST(SetUpFile, SettingsKeepTheFilesOrderAndDefaults) {
    const Orv::SetUp setUp = parsed(
        "[[track]]\nname = \"pluck\"\nsample = \"saw\"\npan = 0.25\n"
        "[track.sampler]\nsustain_level = 0\ndecay_seconds = 0.1\n"
        "[[track.effect]]\nkind = \"reverb\"\nwet_level = 0.5\ndry_level = 1\n"
        "[[track]]\nsample = \"kick\"\nloop = true\n"
        "[[track]]\nsample = \"pad\"\n");
    ASSERT_EQ(setUp.tracks.size(), 3u);
    const TrackSetUp& pluck = setUp.tracks[0];
    EXPECT_EQ(pluck.name, "pluck");
    EXPECT_EQ(pluck.sampleId, kSawSampleId);
    EXPECT_TRUE(pluck.loop);  // a one-cycle wave loops unless told otherwise
    EXPECT_EQ(pluck.volume, 1.0f);
    EXPECT_EQ(pluck.pan, 0.25f);
    // Sampler settings stay a list in the order written, not sorted or merged by name:
    // sustain_level comes before decay_seconds.
    ASSERT_EQ(pluck.sampler.size(), 2u);
    EXPECT_EQ(pluck.sampler[0].name, "sustain_level");
    EXPECT_EQ(pluck.sampler[1].name, "decay_seconds");
    EXPECT_EQ(pluck.sampler[1].value, 0.1f);
    ASSERT_EQ(pluck.effects.size(), 1u);
    EXPECT_EQ(pluck.effects[0].kind, "reverb");
    // Effect settings keep the written order as well.
    ASSERT_EQ(pluck.effects[0].settings.size(), 2u);
    EXPECT_EQ(pluck.effects[0].settings[0].name, "wet_level");
    EXPECT_EQ(pluck.effects[0].settings[1].name, "dry_level");
    // A recording plays once unless told otherwise.
    EXPECT_EQ(setUp.tracks[1].track, 1u);
    EXPECT_EQ(setUp.tracks[1].sampleId, kKickRecordingId);
    EXPECT_TRUE(setUp.tracks[1].loop);
    // The pad has no loop key and still loops.
    EXPECT_EQ(setUp.tracks[2].track, 2u);
    EXPECT_TRUE(setUp.tracks[2].loop);
}

// Two tracks share bell.wav, and a third file runs at half the rate. All three play on root key
// 69.
TEST(SetUpFile, AFilesWavePlaysAtItsOwnRateOnItsRootKey) {
    FakeSampleFiles files;
    const Orv::SetUp setUp = parsed(
        "[[track]]\nsample_file = \"bell.wav\"\nroot_key = 69\n"
        "[[track]]\nsample_file = \"half_rate.wav\"\nroot_key = 69\n"
        "[[track]]\nsample_file = \"bell.wav\"\nroot_key = 69\nloop = true\n",
        &files);
    // The sampler steps 2 f / root values a frame: 1 at 440 Hz on a file at
    // the engine's rate, 1/2 on one at half of it.
    ASSERT_EQ(setUp.samples.size(), 2u);
    EXPECT_EQ(files.reads, 2);  // bell.wav once for both its tracks
    EXPECT_EQ(setUp.samples[0].rootFrequency, 880.0f);
    EXPECT_EQ(setUp.samples[1].rootFrequency, 1760.0f);
    // Both bell.wav tracks point at one sample, yet their loop flags differ. The loop setting
    // belongs to the track, not to the sample.
    EXPECT_EQ(setUp.tracks[0].sampleId, setUp.tracks[2].sampleId);
    EXPECT_FALSE(setUp.tracks[0].loop);
    EXPECT_TRUE(setUp.tracks[2].loop);

    // Through the builder: the note on the root key gives back the file's
    // values, one a frame, once the attack has passed.
    const EngineBuilder builder(setUp);
    // makeTracks builds a new TrackTable from the parsed set-up, so the test can reach track 0's
    // first voice directly.
    std::unique_ptr<TrackTable> tracks = builder.makeTracks();
    Instrument& voice = *(*tracks)[0].voices[0].instrument;
    voice.noteOn(69, 1.0f);
    // Jumping to the target frequency skips any glide, so the step is exactly one value a frame
    // from the first call.
    voice.currentFrequency = voice.targetFrequency;
    auto& sampler = static_cast<Instruments::Sampler&>(voice);
    // A full envelope skips the attack ramp. At volume 1 each rendered value can then be compared
    // exactly with the stored one.
    sampler.envelopeLevel = 1.0f;
    // With a step of one a frame, the four calls return bell.wav's four values in order.
    for (float expected : files.files["bell.wav"].values) {
        EXPECT_EQ(voice.renderSample(), expected);
    }
}

}  // namespace
}  // namespace Orv
