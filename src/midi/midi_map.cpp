/*
 * Builds the role tables behind a MidiMap. When no track of the set-up carries midi tables, each
 * built-in role takes its name, drum flag, octave, ring length and register from the roles
 * functions, and its self-ending seconds from the set-up's track of the same index. Otherwise
 * every track index up to the highest becomes a role, with programs, families and channel-10 keys
 * taken from the tracks' own tables. The accessors check the role's range and answer "nowhere",
 * false, zero or nullopt outside it. The built-in maps are function-local statics, built once on
 * their first call.
 */
#include "midi/midi_map.h"

#include <cctype>
#include <cmath>

#include "base/audio_format.h"
#include "midi/midi_export.h"
#include "song/song_setup.h"

namespace Orv::Midi {

namespace {

// Lowercases and drops spaces, '-' and '_', so "Saw_Bass" and "saw bass" both become "sawbass";
// findRole puts both sides through this before comparing.
std::string normalised(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '-' && c != '_') {
            out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return out;
}

// A single track with midi tables moves the whole set-up onto the table-driven branch of the
// constructor.
bool hasMidiTables(const SetUp& setUp) {
    for (const TrackSetUp& track : setUp.tracks) {
        if (track.midi) {
            return true;
        }
    }
    return false;
}

// The set-up's track of an index, if it configures one.
const TrackSetUp* trackOf(const SetUp& setUp, int index) {
    for (const TrackSetUp& track : setUp.tracks) {
        if (track.track == uint32_t(index)) {
            return &track;
        }
    }
    return nullptr;
}

}  // namespace

// The delegated constructor fills the tables first; only this constructor sets the flag.
MidiMap::MidiMap() : MidiMap(builtInSetUp()) {
    isSongMap_ = true;
}

MidiMap::MidiMap(const SetUp& setUp) {
    if (!hasMidiTables(setUp)) {
        for (int role = 0; role < kRoleCount; ++role) {
            const TrackSetUp* track = trackOf(setUp, role);
            // A drum's ring is stored in frames, as ring ticks times this, so that ringTicks can
            // turn it back into ticks at any other tempo.
            constexpr uint32_t kBuiltInFramesPerTick = 162;  // the song's ticks, at tempo 170
            // Qualified: the member functions of the same names read this map.
            addRole({std::string(Midi::roleName(role)), Midi::isDrumRole(role),
                     Midi::soundsOctaveUp(role),
                     Midi::isDrumRole(role) ? ringTicksOf(role) * kBuiltInFramesPerTick : 0u,
                     track != nullptr ? Orv::selfEndingNoteSeconds(*track) : 0.0,
                     registerOf(role)});
        }
        for (int program = 0; program < 128; ++program) {
            programRoles_[std::size_t(program)] = Midi::roleOfProgram(uint8_t(program));
        }
        for (const PercussionKey& key : percussionKeys()) {
            keys_[key.key] = DrumStroke{key.role, key.note};
        }
        return;
    }
    // The count is one past the highest track index. Tracks 0 and 3 give four roles, and roles 1
    // and 2 get the names "track 1" and "track 2" with default fields.
    int roleCount = 0;
    for (const TrackSetUp& track : setUp.tracks) {
        roleCount = std::max(roleCount, int(track.track) + 1);
    }
    for (int role = 0; role < roleCount; ++role) {
        const TrackSetUp* track = trackOf(setUp, role);
        Role entry;
        entry.name = track != nullptr && !track->name.empty() ? track->name
                                                              : "track " + std::to_string(role);
        if (track != nullptr && track->midi) {
            entry.drum = !track->midi->keys.empty();
            // Seconds become frames, rounded to the nearest.
            entry.ringFrames =
                uint32_t(std::lround(track->midi->ringSeconds * double(kFramesPerSecond)));
        }
        entry.selfEndingSeconds = track != nullptr ? Orv::selfEndingNoteSeconds(*track) : 0.0;
        addRole(std::move(entry));
    }
    // Whole families first, so that a program a track names wins over the
    // family another track plays.
    for (const TrackSetUp& track : setUp.tracks) {
        if (track.midi) {
            for (const uint8_t family : track.midi->families) {
                // A family spans eight consecutive programs: family 3 sets programs 24 to 31.
                for (int program = family * 8; program < family * 8 + 8; ++program) {
                    programRoles_[std::size_t(program)] = int(track.track);
                }
            }
        }
    }
    // Tables are filled in set-up order, so a later track overwrites an earlier one for the same
    // program or key.
    for (const TrackSetUp& track : setUp.tracks) {
        if (track.midi) {
            for (const uint8_t program : track.midi->programs) {
                programRoles_[program & 0x7F] = int(track.track);
            }
            for (const PercussionNote& key : track.midi->keys) {
                keys_[key.key & 0x7F] = DrumStroke{int(track.track), key.note};
            }
        }
    }
}

void MidiMap::addRole(Role role) {
    if (role.drum) {
        // The bit index is the index the role is about to take, because push_back comes after
        // this.
        drumRoleBits_ |= 1u << roles_.size();
    }
    roles_.push_back(std::move(role));
}

std::string_view MidiMap::roleName(int role) const {
    return role >= 0 && role < roleCount() ? std::string_view(roles_[std::size_t(role)].name)
                                           : "nowhere";
}

std::optional<int> MidiMap::findRole(std::string_view text) const {
    const std::string wanted = normalised(text);
    for (int role = 0; role < roleCount(); ++role) {
        if (normalised(roles_[std::size_t(role)].name) == wanted) {
            return role;
        }
    }
    return std::nullopt;
}

std::string MidiMap::roleNames(bool drumsOnly) const {
    std::string names;
    for (const Role& role : roles_) {
        if (!drumsOnly || role.drum) {
            // A separator is added only before the second and later names.
            names += names.empty() ? "" : ", ";
            names += role.name;
        }
    }
    return names;
}

bool MidiMap::isDrumRole(int role) const {
    return role >= 0 && role < roleCount() && roles_[std::size_t(role)].drum;
}

bool MidiMap::soundsOctaveUp(int role) const {
    return role >= 0 && role < roleCount() && roles_[std::size_t(role)].octaveUp;
}

uint32_t MidiMap::ringTicks(int role, uint32_t framesPerTick) const {
    const uint32_t frames = isDrumRole(role) ? roles_[std::size_t(role)].ringFrames : 0u;
    // Frames are rounded to the nearest tick, with one tick as the least. At 1000 frames and 162
    // frames per tick, 1081 / 162 gives 6. A role that is not a drum gets 1.
    return std::max(1u, (frames + framesPerTick / 2) / framesPerTick);
}

double MidiMap::selfEndingNoteSeconds(int role) const {
    return role >= 0 && role < roleCount() ? roles_[std::size_t(role)].selfEndingSeconds : 0.0;
}

std::optional<double> MidiMap::registerNote(int role) const {
    return role >= 0 && role < roleCount() ? roles_[std::size_t(role)].registerNote
                                           : std::nullopt;
}

std::string_view defaultSetUpName(const MidiFile& file) {
    return looksExported(file) ? kBuiltInSetUpName : kGeneralMidiSetUpName;
}

const MidiMap& songMidiMap() {
    // The map lives until the program ends, so the pointer that findBuiltInMidiMap returns stays
    // valid across imports.
    static const MidiMap map;
    return map;
}

const MidiMap* findBuiltInMidiMap(std::string_view setUpName) {
    if (setUpName == kBuiltInSetUpName) {
        return &songMidiMap();
    }
    if (setUpName == kGeneralMidiSetUpName) {
        // This map is built once, from the named built-in set-up, on the first call that asks for
        // it.
        static const MidiMap map(*findBuiltInSetUp(kGeneralMidiSetUpName));
        return &map;
    }
    return nullptr;
}

}  // namespace Orv::Midi
