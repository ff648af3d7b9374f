/*
 * Checks the orvaly-midi command line. parseMidiOptions picks the command (import, export or
 * info), its input and output paths, and the --setup, --map, --map-drum and --transpose texts.
 * importOptionsFor later resolves those texts into roles against a MIDI map, so a role name can
 * pass the parse and still be refused there. The help text of each command and the refusal of
 * incomplete or conflicting argument lists are checked as well.
 */
#include "programs/orvaly-midi/midi_options.h"
#include "song/song_setup.h"

#include <gtest/gtest.h>

#include <vector>

namespace Orv {
namespace {

using Command = MidiOptions::Command;

// Takes the arguments by value so each case can write them as a braced list.
MidiOptions parse(std::vector<const char*> arguments) {
    return parseMidiOptions(arguments);
}

TEST(MidiOptions, ParsesEachCommandWithItsOptions) {
    // Values come separate ("--map", "ch10=boom") or after '=' ("--map=t3=high pad"); only the
    // first '=' belongs to the option, and the rest is the mapping itself.
    const MidiOptions import =
        parse({"import", "song.mid", "-o", "song.bin", "--map", "ch10=boom", "--map=t3=high pad",
               "--transpose", "lead=-12", "--transpose=plucks=+5"});
    EXPECT_EQ(import.command, Command::kImport);
    EXPECT_EQ(import.inputPath, "song.mid");
    EXPECT_EQ(import.outputPath, "song.bin");
    // The overrides keep the order they were given in, so maps[0] is the ch10 one and maps[1] the
    // t3 one.
    ASSERT_EQ(importOptionsFor(import, Midi::songMidiMap()).maps.size(), 2u);
    EXPECT_EQ(importOptionsFor(import, Midi::songMidiMap()).maps[0].role, kBoomTrack);
    EXPECT_EQ(importOptionsFor(import, Midi::songMidiMap()).maps[1].role, kHighPadTrack);
    EXPECT_EQ(importOptionsFor(import, Midi::songMidiMap()).transposeSemitones[kLeadTrack], -12);
    EXPECT_EQ(importOptionsFor(import, Midi::songMidiMap()).transposeSemitones[kPlucksTrack], 5);

    // -o may carry its value attached; export takes no input path here, so inputPath stays empty.
    const MidiOptions builtIn = parse({"export", "-oout.mid"});
    EXPECT_EQ(builtIn.command, Command::kExport);
    EXPECT_TRUE(builtIn.inputPath.empty());
    EXPECT_EQ(builtIn.outputPath, "out.mid");
    // "-" is accepted as the output, and the positional argument after it becomes the input.
    EXPECT_EQ(parse({"export", "--output=-", "my.song"}).inputPath, "my.song");

    const MidiOptions info = parse({"info", "song.mid", "--map", "Piano=chords"});
    EXPECT_EQ(info.command, Command::kInfo);
    EXPECT_EQ(importOptionsFor(info, Midi::songMidiMap()).maps.size(), 1u);

    // A help request parses even with no command; after a command it keeps that command, so that
    // command's own help can be chosen.
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_EQ(parse({"import", "--help"}).command, Command::kImport);
    EXPECT_TRUE(parse({"info", "-h"}).help);
    EXPECT_TRUE(parse({"--version"}).version);

    // Drum overrides name keys by number; "none" unmaps key 53, and both keep their order.
    const MidiOptions drums =
        parse({"info", "a.mid", "--map-drum", "51=hats", "--map-drum=53=none"});
    ASSERT_EQ(importOptionsFor(drums, Midi::songMidiMap()).drumMaps.size(), 2u);
    EXPECT_EQ(importOptionsFor(drums, Midi::songMidiMap()).drumMaps[0].key, 51);
    EXPECT_EQ(importOptionsFor(drums, Midi::songMidiMap()).drumMaps[0].role, kHatsTrack);
    EXPECT_EQ(importOptionsFor(drums, Midi::songMidiMap()).drumMaps[1].role, Midi::kNoRole);
}

TEST(MidiOptions, RoleNamesAreTheSetUpsTracks) {
    // Without --setup a name either built-in set-up knows passes the parse;
    // the file decides which applies.
    const MidiOptions byFile = parse({"info", "a.mid", "--map", "ch2=brass"});
    EXPECT_TRUE(byFile.setUp.empty());
    // Resolved against the song map, "brass" names no role, so the refusal comes only at this step
    // and not at the parse.
    EXPECT_THROW(importOptionsFor(byFile, Midi::songMidiMap()), MidiUsageError);
    const MidiOptions gm = parse({"info", "a.mid", "--setup", "gm", "--map", "ch2=brass",
                                  "--transpose", "toms=-5", "--map-drum", "51=cymbals"});
    EXPECT_EQ(gm.setUp, "gm");
    const Midi::ImportOptions import =
        importOptionsFor(gm, *Midi::findBuiltInMidiMap(kGeneralMidiSetUpName));
    EXPECT_EQ(import.maps.at(0).role, 12);  // brass
    EXPECT_EQ(import.transposeSemitones[4], -5);
    EXPECT_EQ(import.drumMaps.at(0).role, 3);
    EXPECT_THROW(parse({"info", "a.mid", "--map", "ch2=brass", "--map", "ch3=plucks"}),
                 MidiUsageError)
        << "no set-up has both";
    // Under a named set-up, the other's names are refused at once.
    EXPECT_THROW(parse({"info", "a.mid", "--setup", "gm", "--map", "ch3=plucks"}),
                 MidiUsageError);
    // --setup is refused for export.
    EXPECT_THROW(parse({"export", "-o", "a.mid", "--setup", "gm"}), MidiUsageError);
}

TEST(MidiOptions, EachCommandsHelpListsItsOptions) {
    struct Case {
        Command command;
        std::vector<const char*> options;
    };
    // Each command's help must mention every option it takes; export lists only its output and
    // help.
    const Case cases[] = {
        {Command::kImport,
         {"-o, --output", "--setup NAME", "--map SOURCE", "--map-drum KEY", "--transpose ROLE"}},
        {Command::kInfo,
         {"--setup NAME", "--map SOURCE", "--map-drum KEY", "--transpose ROLE", "-h, --help"}},
        {Command::kExport, {"-o, --output", "-h, --help"}},
    };
    for (const Case& c : cases) {
        const std::string help = midiHelpText(c.command);
        for (const char* option : c.options) {
            EXPECT_NE(help.find(option), std::string::npos) << option << " in\n" << help;
        }
    }
}

TEST(MidiOptions, RefusesWhatCannotBeCarriedOut) {
    // Every list must throw MidiUsageError. Each one lacks something its command needs, gives two
    // inputs, leaves -o without its value, names an unknown command, option or role, or transposes
    // one role twice: "lead" and "Lead" count as the same role. Export refuses --map, info refuses
    // -o, and --help takes no value.
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"convert", "a.mid"},
        {"a.mid"},
        {"import", "a.mid"},                      // no output
        {"import", "-o", "a.song"},               // no input
        {"import", "a.mid", "b.mid", "-o", "c"},  // two inputs
        {"import", "a.mid", "-o"},                // -o without its value
        {"import", "a.mid", "-o", "c", "--map", "ch10=tuba"},
        {"import", "a.mid", "-o", "c", "--transpose", "lead"},
        {"import", "a.mid", "-o", "c", "--transpose", "lead=3", "--transpose", "Lead=5"},
        {"import", "a.mid", "-o", "c", "--map-drum", "51=lead"},
        {"import", "a.mid", "-o", "c", "--bogus"},
        {"export"},
        {"export", "-o", "c.mid", "--map", "ch10=kick"},
        {"info"},
        {"info", "a.mid", "-o", "x"},
        {"--help=yes"},
    };
    for (const auto& arguments : cases) {
        std::string line;
        // The arguments are joined into one line only so that a failing case can be named.
        for (const char* argument : arguments) line += std::string(argument) + " ";
        EXPECT_THROW(parse(arguments), MidiUsageError) << line;
    }
}

}  // namespace
}  // namespace Orv
