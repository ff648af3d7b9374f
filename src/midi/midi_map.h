#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "midi/roles.h"
#include "song/setup.h"

// Where General MIDI goes under one set-up: each of its tracks is a role,
// which programs and channel-10 keys it plays, and what the performer must
// know of its sound. The import, the plugin and orvaly-midi all route
// through one of these.
namespace Orv::Midi {

// The most roles a map has: the engine's tracks.
constexpr int kMaxRoles = 16;

class MidiMap {
public:
    // The built-in song's eleven roles, with the tables in roles.cpp.
    MidiMap();
    // The set-up's own tables when a track has some; otherwise the song's
    // roles, taking each role's decay from the set-up's track of that index.
    explicit MidiMap(const SetUp& setUp);

    int roleCount() const { return int(roles_.size()); }
    // The track's name; "nowhere" for kNoRole or out of range.
    std::string_view roleName(int role) const;
    // The role a name means: case is ignored, and so are spaces, '-' and
    // '_' ("High-Pad", "subbass", "saw_bass"). nullopt for anything else.
    std::optional<int> findRole(std::string_view text) const;
    // "kick, boom, snare, ..." for messages; drum roles alone with drumsOnly.
    std::string roleNames(bool drumsOnly = false) const;

    bool isDrumRole(int role) const;
    // The drum roles, a bit each (bit r for role r).
    uint32_t drumRoleBits() const { return drumRoleBits_; }

    // Roles whose notes are written an octave below the note they sound:
    // the song's one-cycle waves.
    bool soundsOctaveUp(int role) const;

    // The role a General MIDI program (0 to 127) plays on, if any. A channel
    // that never changes its program plays program 0, the piano.
    std::optional<int> roleOfProgram(uint8_t program) const { return programRoles_[program & 0x7F]; }

    // The role and note a channel-10 key plays on; nullopt for a key no
    // drum plays. Called per event, allocates nothing.
    std::optional<DrumStroke> percussionKey(uint8_t key) const { return keys_[key & 0x7F]; }

    // How long a stroke of a drum role rings at least, in ticks of
    // framesPerTick frames, the nearest (at least one): the same time at
    // any tempo.
    uint32_t ringTicks(int role, uint32_t framesPerTick) const;

    // The seconds after a note-on at which a role's note falls silent by
    // itself; 0 for roles whose notes sustain (selfEndingNoteSeconds).
    double selfEndingNoteSeconds(int role) const;

    // The note around which a role that takes parts by register plays;
    // nullopt for the roles the map reaches only by program or key.
    std::optional<double> registerNote(int role) const;

    // True for the built-in song's map: the one the export writes for, and
    // under which an exported file comes back exactly.
    bool isSongMap() const { return isSongMap_; }

private:
    struct Role {
        std::string name;
        bool drum = false;
        bool octaveUp = false;
        uint32_t ringFrames = 0;
        double selfEndingSeconds = 0.0;
        std::optional<double> registerNote;
    };

    void addRole(Role role);

    std::vector<Role> roles_;
    std::array<std::optional<int>, 128> programRoles_{};
    std::array<std::optional<DrumStroke>, 128> keys_{};
    uint32_t drumRoleBits_ = 0;
    bool isSongMap_ = false;
};

// The map of the built-in song's set-up.
const MidiMap& songMidiMap();
// The map of a set-up built into the programs (findBuiltInSetUp) by its
// name; null for any other name.
const MidiMap* findBuiltInMidiMap(std::string_view setUpName);

struct MidiFile;
// The built-in set-up a MIDI file plays through unless the user names one:
// the song's for a file orvaly-midi export wrote, so that it comes back
// exactly; the General MIDI one for everyone else's.
std::string_view defaultSetUpName(const MidiFile& file);

}  // namespace Orv::Midi
