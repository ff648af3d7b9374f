/*
 * Reads a TOML set-up file into a SetUp. parseSetUpFile scans the raw text for characters the TOML
 * reader must not meet, parses it, and hands the root table to a fresh SetUpFileParser, which
 * walks each [[track]] and its keys in file order and checks every name, type and range as it
 * goes. The parser's state gathers the tracks, the waves read through the SampleFileReader, the
 * MIDI claims made so far and whether any track has a midi table. Every fault throws SetUpError
 * naming the source, the line and the place.
 */
#include "song/setup_file.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include <toml++/toml.h>

#include "base/audio_format.h"
#include "effects/effect_registry.h"
#include "instruments/sampler.h"
#include "parameters/parameter_names.h"
#include "samples/sample_ids.h"

namespace Orv {

namespace {

using Instruments::Sampler;

// The table's length; tracks are numbered 0 to kTrackCount - 1 in file order.
constexpr size_t kTrackCount = std::tuple_size_v<TrackTable>;

// The values a set-up may give, inclusive. Outside them a sound goes wrong
// rather than different: a time of 0 makes the envelope's slope infinite, a
// negative volume turns the track upside down, a level above 1 never ends
// its decay.
struct Range {
    double min;
    double max;
};
constexpr Range kVolumeRange{0.0, 16.0};
constexpr Range kPanRange{0.0, 1.0};  // 0 left only, 1 right only
constexpr Range kRootKeyRange{0.0, 127.0};
// Within a float; the effects keep their indices in range for any value.
constexpr Range kEffectValueRange{-double(FLT_MAX), double(FLT_MAX)};
// Shared by attack, decay and release; 60 seconds is also the most a glide may take.
constexpr Range kSecondsRange{0.0001, 60.0};
// The sampler's, by parameter index.
constexpr std::array<Range, Sampler::kParameterCount> kSamplerRanges = {{
    {0.0, 60.0},    // glide_seconds
    {-48.0, 48.0},  // tune_semitones
    kSecondsRange,  // attack_seconds
    kSecondsRange,  // decay_seconds
    {0.0, 1.0},     // sustain_level
    kSecondsRange,  // release_seconds
}};

// %g keeps six significant digits and drops trailing zeros, so 60.0 prints as 60 and 0.0001 as
// 0.0001; the 32-byte buffer holds anything %g writes for a double.
std::string formattedNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The text goes between the quotes as it stands, with no escaping.
std::string inQuotes(std::string_view text) {
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on
    // "\"" + std::string at -O3.
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

// For messages only: integers and floats both read as a number, and every remaining kind falls to
// the date or time wording.
const char* typeName(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer:
        case toml::node_type::floating_point: return "a number";
        case toml::node_type::boolean: return "a boolean";
        default: return "a date or time";
    }
}

// The line on which a key or node begins, counted from 1.
uint32_t lineOf(const toml::source_region& source) {
    return uint32_t(source.begin.line);
}

// A table's entries in the order the file writes them (toml++ keeps them
// sorted by key): settings are applied in that order.
std::vector<std::pair<const toml::key*, const toml::node*>> inFileOrder(const toml::table& table) {
    // Pointers into the table: valid only while the table lives.
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (const auto& [key, node] : table) {
        entries.emplace_back(&key, &node);
    }
    // Sorts by each key's start, line first and then column, so two keys on one line keep their
    // left-to-right order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const toml::source_position& pa = a.first->source().begin;
        const toml::source_position& pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return entries;
}

// Reads one file's tables into a SetUp; every fault stops it with a
// SetUpError that names the line, the place and the key.
class SetUpFileParser {
public:
    SetUpFileParser(const std::string& sourceName, const SampleFileReader* sampleFiles)
        : sourceName_(sourceName), sampleFiles_(sampleFiles) {}

    SetUp parse(const toml::table& root) {
        for (const auto& [key, node] : inFileOrder(root)) {
            // The root may hold only "track"; any other key stops the parse at that key's line.
            if (key->str() != "track") {
                fail(lineOf(key->source()), "",
                     "unknown key " + inQuotes(key->str()) + "; a set-up holds [[track]] tables");
            }
            const toml::array* tracks = node->as_array();
            if (tracks == nullptr || !tracks->is_array_of_tables()) {
                fail(lineOf(node->source()), "",
                     "\"track\" must be tables, each written [[track]]");
            }
            for (const toml::node& track : *tracks) {
                // Each element is a table, as is_array_of_tables has confirmed, so as_table is not
                // null.
                parseTrack(*track.as_table());
            }
        }
        if (setUp_.tracks.empty()) {
            fail(1, "", "no [[track]]: a set-up gives at least one track its sound");
        }
        // Once one track has a midi table, every other track gets an empty one and so plays no
        // MIDI; only a file with no midi table anywhere leaves every midi unset and keeps the
        // built-in song's mapping.
        if (anyMidi_) {
            for (TrackSetUp& track : setUp_.tracks) {
                if (!track.midi) {
                    track.midi.emplace();  // plays nothing of MIDI
                }
            }
        }
        // setUp_ is moved out here, so parse runs once per parser, as parseSetUpFile uses it.
        return std::move(setUp_);
    }

private:
    [[noreturn]] void fail(uint32_t line, const std::string& where, const std::string& what) const {
        // Messages read "source:line: where: what", e.g. "song.toml:12: track 0, sampler: ...";
        // the where part is left out when empty.
        throw SetUpError(sourceName_ + ":" + std::to_string(line) + ": " +
                         (where.empty() ? "" : where + ": ") + what);
    }

    // A number in range, as the float the engine stores.
    float number(const std::string& where, std::string_view key, const toml::node& node,
                 Range range) const {
        // Integers are accepted and widened to double, so 2 and 2.0 give the same value.
        double value = 0.0;
        if (const auto* integer = node.as_integer()) {
            value = double(integer->get());
        } else if (const auto* real = node.as_floating_point()) {
            value = real->get();
        } else {
            fail(lineOf(node.source()), where,
                 inQuotes(key) + " must be a number, not " + typeName(node));
        }
        // Written so that NaN fails too.
        if (!(value >= range.min && value <= range.max)) {
            fail(lineOf(node.source()), where,
                 inQuotes(key) + " is " + formattedNumber(value) + ", outside " +
                     formattedNumber(range.min) + " to " + formattedNumber(range.max));
        }
        // The range is tested on the double, before rounding to float.
        return static_cast<float>(value);
    }

    std::string text(const std::string& where, std::string_view key, const toml::node& node) const {
        const auto* string = node.as_string();
        if (string == nullptr) {
            fail(lineOf(node.source()), where,
                 inQuotes(key) + " must be a string, not " + typeName(node));
        }
        return string->get();
    }

    const toml::table& subTable(const std::string& where, std::string_view key,
                                const toml::node& node) const {
        const toml::table* found = node.as_table();
        if (found == nullptr) {
            fail(lineOf(node.source()), where,
                 inQuotes(key) + " must be a table, not " + typeName(node));
        }
        return *found;
    }

    void parseTrack(const toml::table& table) {
        // A track's index is its position among the [[track]] tables; the file never writes it.
        const uint32_t index = uint32_t(setUp_.tracks.size());
        const std::string where = "track " + std::to_string(index);
        // Checked before any key is read, so the line of the excess track itself is reported.
        if (index >= kTrackCount) {
            fail(lineOf(table.source()), where,
                 "the engine has " + std::to_string(kTrackCount) + " tracks, 0 to " +
                     std::to_string(kTrackCount - 1));
        }
        TrackSetUp track;
        track.track = index;
        // sample, sample_file and root_key are only remembered here, since their rules depend on
        // one another whatever order the file writes them in; they are resolved after the loop.
        const toml::node* sampleName = nullptr;
        const toml::node* sampleFile = nullptr;
        const toml::node* rootKey = nullptr;
        // Unset means the default that the chosen sample brings.
        std::optional<bool> loop;
        for (const auto& [key, node] : inFileOrder(table)) {
            const std::string_view name = key->str();
            if (name == "name") {
                track.name = text(where, key->str(), *node);
            } else if (name == "sample") {
                sampleName = node;
            } else if (name == "sample_file") {
                sampleFile = node;
            } else if (name == "root_key") {
                rootKey = node;
                // number alone would take 60.5, so a whole number is demanded first; the call
                // after it only checks the range, and its value is dropped.
                if (!node->is_integer()) {
                    fail(lineOf(node->source()), where,
                         "\"root_key\" must be a whole number, a MIDI note from 0 to 127");
                }
                number(where, key->str(), *node, kRootKeyRange);
            } else if (name == "loop") {
                const auto* flag = node->as_boolean();
                if (flag == nullptr) {
                    fail(lineOf(node->source()), where,
                         "\"loop\" must be true or false, not " + std::string(typeName(*node)));
                }
                loop = flag->get();
            } else if (name == "volume") {
                track.volume = number(where, key->str(), *node, kVolumeRange);
            } else if (name == "pan") {
                track.pan = number(where, key->str(), *node, kPanRange);
            } else if (name == "sampler") {
                parseSampler(where, subTable(where, key->str(), *node), track);
            } else if (name == "effect") {
                parseChain(where, key->str(), *node, track);
            } else if (name == "midi") {
                track.midi = parseMidi(where, subTable(where, key->str(), *node));
            } else {
                fail(lineOf(key->source()), where,
                     "unknown key " + inQuotes(name) +
                         " (a track has name, sample or sample_file with root_key, loop, "
                         "volume, pan, sampler, effect and midi)");
            }
        }
        // Both given is refused at sample_file's line, whichever the file wrote first.
        if (sampleName != nullptr && sampleFile != nullptr) {
            fail(lineOf(sampleFile->source()), where,
                 "\"sample\" and \"sample_file\" both given; a track plays one");
        }
        if (sampleName != nullptr) {
            if (rootKey != nullptr) {
                fail(lineOf(rootKey->source()), where,
                     "\"root_key\" belongs to a sample_file; a bank sample has its own");
            }
            const NamedSample& named = bankSample(where, *sampleName);
            track.sampleId = named.id;
            // Without loop, a bank sample loops as kNamedSamples says: the waves and the pad do,
            // the recordings do not.
            track.loop = loop.value_or(named.loops);
        } else if (sampleFile != nullptr) {
            if (rootKey == nullptr) {
                fail(lineOf(sampleFile->source()), where,
                     "\"sample_file\" needs \"root_key\", the MIDI note at which the file plays "
                     "as recorded");
            }
            track.sampleId = fileSample(where, *sampleFile, *rootKey);
            // A file sample plays once per note unless loop says otherwise.
            track.loop = loop.value_or(false);
        } else {
            fail(lineOf(table.source()), where,
                 "no sample; give \"sample\" (one of " + bankSampleNames() +
                     ") or \"sample_file\"");
        }
        setUp_.tracks.push_back(std::move(track));
    }

    // Comma-separated in kNamedSamples order, e.g. "sine, saw, triangle, ...".
    static std::string bankSampleNames() {
        std::string names;
        for (const NamedSample& sample : kNamedSamples) {
            names += names.empty() ? "" : ", ";
            names += sample.name;
        }
        return names;
    }

    const NamedSample& bankSample(const std::string& where, const toml::node& node) const {
        const std::string name = text(where, "sample", node);
        for (const NamedSample& sample : kNamedSamples) {
            if (sample.name == name) {
                return sample;
            }
        }
        // fail never returns, so no return follows it.
        fail(lineOf(node.source()), where,
             "no sample is called " + inQuotes(name) + "; the bank's are " + bankSampleNames());
    }

    // The id of the file's wave, read once however many tracks play it.
    int32_t fileSample(const std::string& where, const toml::node& pathNode,
                       const toml::node& rootKeyNode) {
        const std::string path = text(where, "sample_file", pathNode);
        // as_integer is not null: parseTrack refused a root_key that is not an integer while
        // reading its keys, before calling this.
        const int32_t rootKey = int32_t(rootKeyNode.as_integer()->get());
        if (const auto known = fileSampleIds_.find({path, rootKey});
            known != fileSampleIds_.end()) {
            return known->second;
        }
        const uint32_t line = lineOf(pathNode.source());
        // A null reader means the caller gave no way to read files, so any sample_file is refused.
        if (sampleFiles_ == nullptr) {
            fail(line, where, "sample_file " + inQuotes(path) + ": this set-up cannot read files");
        }
        SampleFile file;
        try {
            // Any std::exception the reader throws becomes a SetUpError at the path's line,
            // carrying the reader's own message.
            file = sampleFiles_->read(path);
        } catch (const std::exception& error) {
            fail(line, where, "sample_file " + inQuotes(path) + ": " + error.what());
        }
        // A rate of 0 would divide by zero in rootFrequency.
        if (file.values.empty() || file.framesPerSecond == 0) {
            fail(line, where, "sample_file " + inQuotes(path) + " holds no sound");
        }
        if (file.values.size() > kMaxSetUpSampleValues) {
            fail(line, where,
                 "sample_file " + inQuotes(path) + " is longer than " +
                     std::to_string(kMaxSetUpSampleValues) + " frames, the most a sampler plays");
        }
        SetUpSample sample;
        // Ids run on from kFirstSetUpSampleId in the order files are first read: the first file
        // gets kFirstSetUpSampleId, the second one more, and so on.
        sample.id = kFirstSetUpSampleId + int32_t(setUp_.samples.size());
        sample.rootFrequency = rootFrequency(rootKey, file.framesPerSecond);
        sample.values = std::move(file.values);
        setUp_.samples.push_back(std::move(sample));
        // Recorded so that later tracks naming the same path and root key reuse this id.
        fileSampleIds_[{path, rootKey}] = setUp_.samples.back().id;
        return setUp_.samples.back().id;
    }

    // The root frequency at which a voice playing `rootKey` (untuned) steps
    // through the file at its own rate: the sampler steps 2 * f / root
    // values a frame, and that step must be fileRate / 44100. The key's
    // frequency is rounded as Instrument::noteOn rounds it.
    static float rootFrequency(int32_t rootKey, uint32_t fileFramesPerSecond) {
        // Worked case: root key 81 at the engine's own frame rate gives exponent 1, ratio 2, keyHz
        // 880 and a root of 1760, so a voice at 880 Hz steps 2 * 880 / 1760 = 1 value per frame;
        // key 69 gives 440 Hz and a root of 880.
        const float exponent = static_cast<float>(double(rootKey - 69) / 12.0);
        const float ratio = static_cast<float>(std::pow(2.0, double(exponent)));
        const float keyHz = static_cast<float>(double(ratio) * 440.0);
        return static_cast<float>(2.0 * double(keyHz) * double(kFramesPerSecond) /
                                  double(fileFramesPerSecond));
    }

    void parseSampler(const std::string& trackWhere, const toml::table& table, TrackSetUp& track) {
        const std::string where = trackWhere + ", sampler";
        // Settings are kept in file order and by name; setUpTracks maps each name to its index
        // again when it applies them.
        for (const auto& [key, node] : inFileOrder(table)) {
            const std::optional<uint32_t> index =
                parameterIndex(Sampler::kParameterNames, key->str());
            if (!index) {
                fail(lineOf(key->source()), where,
                     "unknown key " + inQuotes(key->str()) + " (a sampler has " +
                         listedNames(Sampler::kParameterNames) + ")");
            }
            // Each value is checked against its own parameter's range.
            track.sampler.push_back({std::string(key->str()),
                                     number(where, key->str(), *node, kSamplerRanges[*index])});
        }
    }

    // A whole number in [min, max].
    uint8_t wholeNumber(const std::string& where, std::string_view key, const toml::node& node,
                        int64_t min, int64_t max) const {
        // Only TOML integers pass, so 3.0 is refused; the callers' bounds lie within 0 to 128, so
        // the uint8_t cast keeps the value.
        const auto* integer = node.as_integer();
        if (integer == nullptr || integer->get() < min || integer->get() > max) {
            fail(lineOf(node.source()), where,
                 inQuotes(key) + " must be a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max));
        }
        return uint8_t(integer->get());
    }

    const toml::array& array(const std::string& where, std::string_view key,
                             const toml::node& node) const {
        const toml::array* found = node.as_array();
        if (found == nullptr) {
            fail(lineOf(node.source()), where,
                 inQuotes(key) + " must be an array, not " + typeName(node));
        }
        return *found;
    }

    // Each program, family and key goes to one track: a second claim is a
    // mistake of the file, not a choice.
    void claim(const std::string& where, const toml::node& node, const std::string& what) {
        // The map key says what is claimed, e.g. "program 5", and its value is currentTrack_, so
        // the message reads "program 5 already goes to track 0"; the same entry listed twice in
        // one track also fails. Families and programs are claimed apart, so a track may take a
        // single program of a family another track plays.
        const auto [it, fresh] = claims_.emplace(what, currentTrack_);
        if (!fresh) {
            fail(lineOf(node.source()), where, what + " already goes to " + it->second);
        }
    }

    static std::string familyNames() {
        std::string names;
        for (const std::string_view name : kProgramFamilyNames) {
            names += names.empty() ? "" : ", ";
            names += name;
        }
        return names;
    }

    TrackMidiSetUp parseMidi(const std::string& trackWhere, const toml::table& table) {
        const std::string where = trackWhere + ", midi";
        // Set before any claim, since claim records it as the owner.
        currentTrack_ = trackWhere;
        // Noted so parse can give every other track an empty midi.
        anyMidi_ = true;
        TrackMidiSetUp midi;
        const toml::node* ring = nullptr;
        for (const auto& [key, node] : inFileOrder(table)) {
            const std::string_view name = key->str();
            if (name == "families") {
                for (const toml::node& entry : array(where, name, *node)) {
                    const std::string family = text(where, "families", entry);
                    const auto* found = std::find(kProgramFamilyNames.begin(),
                                                  kProgramFamilyNames.end(), family);
                    if (found == kProgramFamilyNames.end()) {
                        fail(lineOf(entry.source()), where,
                             "no family of programs is called " + inQuotes(family) +
                                 "; General MIDI's are " + familyNames());
                    }
                    claim(where, entry, "the family " + inQuotes(family));
                    // Stored as the family's index in kProgramFamilyNames, 0 to 15.
                    midi.families.push_back(uint8_t(found - kProgramFamilyNames.begin()));
                }
            } else if (name == "programs") {
                for (const toml::node& entry : array(where, name, *node)) {
                    // Counted from 1, as General MIDI's list counts them.
                    const uint8_t program = wholeNumber(where, "programs", entry, 1, 128);
                    claim(where, entry, "program " + std::to_string(program));
                    // Stored from 0: program 1 becomes 0, program 128 becomes 127.
                    midi.programs.push_back(uint8_t(program - 1));
                }
            } else if (name == "keys") {
                // Keys are written as TOML keys, e.g. 36 = 60 strikes key 36 and plays the stroke
                // at note 60.
                for (const auto& [keyName, noteNode] : inFileOrder(subTable(where, name, *node))) {
                    const std::string_view digits = keyName->str();
                    int percussionKey = -1;
                    // One to three digits only, so stoi never throws; "036" reads as 36, while
                    // "1000", "-1" and an empty key leave percussionKey at -1 and are refused.
                    if (!digits.empty() && digits.size() <= 3 &&
                        std::all_of(digits.begin(), digits.end(),
                                    [](char c) { return c >= '0' && c <= '9'; })) {
                        percussionKey = std::stoi(std::string(digits));
                    }
                    if (percussionKey < 0 || percussionKey > 127) {
                        fail(lineOf(keyName->source()), where,
                             "the key " + inQuotes(digits) +
                                 " is not a channel-10 key, a whole number from 0 to 127");
                    }
                    // The claim's message points at the note's line, the bad-key message at the
                    // key's.
                    claim(where, *noteNode, "key " + std::to_string(percussionKey));
                    midi.keys.push_back(
                        {uint8_t(percussionKey), wholeNumber(where, "the note of key " + std::string(digits),
                                                   *noteNode, 0, 127)});
                }
            } else if (name == "ring_seconds") {
                // Remembered so the drum check can run after the loop, whether keys comes before
                // or after it.
                ring = node;
                midi.ringSeconds = number(where, name, *node, {0.0, 60.0});
            } else {
                fail(lineOf(key->source()), where,
                     "unknown key " + inQuotes(name) +
                         " (midi has families, programs, keys and ring_seconds)");
            }
        }
        if (ring != nullptr && midi.keys.empty()) {
            fail(lineOf(ring->source()), where,
                 "\"ring_seconds\" belongs to a drum, a track with \"keys\"");
        }
        return midi;
    }

    void parseChain(const std::string& trackWhere, std::string_view key, const toml::node& node,
                    TrackSetUp& track) const {
        // Written as [[track.effect]] tables; each one's slot is its position in the array.
        const toml::array* effects = node.as_array();
        if (effects == nullptr || !effects->is_array_of_tables()) {
            fail(lineOf(node.source()), trackWhere,
                 inQuotes(key) + " must be tables, each written [[track.effect]]");
        }
        for (const toml::node& effect : *effects) {
            const size_t slot = track.effects.size();
            const std::string where = trackWhere + ", effect " + std::to_string(slot);
            // Checked before the effect is parsed, so the message points at the first effect past
            // the limit.
            if (slot >= Track::kEffectSlotCount) {
                fail(lineOf(effect.source()), where,
                     "a chain holds at most " + std::to_string(Track::kEffectSlotCount) +
                         " effects");
            }
            // as_table is not null, since is_array_of_tables has held.
            track.effects.push_back(parseEffect(where, *effect.as_table()));
        }
    }

    static std::string kindNames() {
        std::string names;
        for (const Effects::EffectKind& kind : Effects::effectKinds()) {
            names += names.empty() ? "" : ", ";
            names += kind.name;
        }
        return names;
    }

    EffectSetUp parseEffect(const std::string& where, const toml::table& table) const {
        // kind is fetched first, whatever its place in the table, since the parameter names
        // allowed depend on it.
        const toml::node* kindNode = table.get("kind");
        if (kindNode == nullptr) {
            fail(lineOf(table.source()), where, "no \"kind\"; give one of " + kindNames());
        }
        EffectSetUp effect;
        effect.kind = text(where, "kind", *kindNode);
        const Effects::EffectKind* kind = Effects::findEffectKind(effect.kind);
        if (kind == nullptr) {
            fail(lineOf(kindNode->source()), where,
                 "no effect kind is called " + inQuotes(effect.kind) + "; the kinds are " +
                     kindNames());
        }
        for (const auto& [key, node] : inFileOrder(table)) {
            // kind has been read above; every other key is a parameter of that kind.
            if (key->str() == "kind") {
                continue;
            }
            if (!kind->parameterIndex(key->str())) {
                fail(lineOf(key->source()), where,
                     "unknown key " + inQuotes(key->str()) + " (a " + effect.kind + " has " +
                         listedNames(kind->parameterNames) + ")");
            }
            effect.settings.push_back(
                {std::string(key->str()), number(where, key->str(), *node, kEffectValueRange)});
        }
        return effect;
    }

    // A reference to the caller's string; the parser lives only inside parseSetUpFile's return
    // statement.
    const std::string& sourceName_;
    // May be null; fileSample then refuses every sample_file.
    const SampleFileReader* sampleFiles_;
    SetUp setUp_;
    // Who plays each program, family and key claimed so far.
    std::map<std::string, std::string> claims_;
    // The "track N" label of the track whose midi table is being read, which claim records as the
    // owner.
    std::string currentTrack_;
    bool anyMidi_ = false;
    // The ids of the files read so far, by path and root key.
    std::map<std::pair<std::string, int32_t>, int32_t> fileSampleIds_;
};

// The TOML reader asks of every character it meets whether it is white
// space, and for the letters U+00A1 to U+0499 and U+FB46 to U+FEFE its
// answer runs into code it marks unreachable: behaviour no input may be
// allowed to reach. A file that holds one is refused, with the escape that
// writes it safely (inside double quotes).
void checkReadableCharacters(std::string_view text, const std::string& sourceName) {
    // Counted from 1, one more at each newline byte.
    uint32_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = uint8_t(text[i]);
        if (byte == '\n') {
            ++line;
            continue;
        }
        char32_t c = 0;
        // Only two- and three-byte UTF-8 sequences are decoded, by their lead byte; ASCII,
        // continuation bytes, four-byte lead bytes and a lead byte too near the end leave c at 0,
        // outside both ranges, and continuation bytes are masked, not checked. E.g. bytes C2 A1
        // give (0x02 << 6) | 0x21 = 0xA1, which is refused.
        if ((byte & 0xE0) == 0xC0 && i + 1 < text.size()) {
            c = char32_t(byte & 0x1F) << 6 | char32_t(uint8_t(text[i + 1]) & 0x3F);
        } else if ((byte & 0xF0) == 0xE0 && i + 2 < text.size()) {
            c = char32_t(byte & 0x0F) << 12 | char32_t(uint8_t(text[i + 1]) & 0x3F) << 6 |
                char32_t(uint8_t(text[i + 2]) & 0x3F);
        }
        if ((c >= 0xA1 && c <= 0x499) || (c >= 0xFB46 && c <= 0xFEFE)) {
            char code[8];
            // Four hex digits, e.g. 00A1; every refused value fits in four.
            std::snprintf(code, sizeof code, "%04X", unsigned(c));
            throw SetUpError(sourceName + ":" + std::to_string(line) + ": the character U+" +
                             code + " must be written as \\u" + code +
                             " inside double quotes (letters U+00A1 to U+0499 and U+FB46 to "
                             "U+FEFE cannot stand as they are, even in a comment)");
        }
    }
}

// The reader's own description of text that is not TOML, at its line and
// column.
SetUpError notToml(const toml::parse_error& error, const std::string& sourceName) {
    // toml++'s own line and column of the fault, then its description.
    return SetUpError(sourceName + ":" + std::to_string(error.source().begin.line) + ":" +
                      std::to_string(error.source().begin.column) + ": " +
                      std::string(error.description()));
}

}  // namespace

SetUp parseSetUpFile(std::string_view text, const std::string& sourceName,
                     const SampleFileReader* sampleFiles) {
    // Runs before toml::parse, since the scan exists to keep such text from the reader.
    checkReadableCharacters(text, sourceName);
    toml::table root;
#if TOML_EXCEPTIONS
    try {
        root = toml::parse(text, sourceName);
    } catch (const toml::parse_error& error) {
        throw notToml(error, sourceName);
    }
#else
    toml::parse_result result = toml::parse(text, sourceName);
    if (!result) {
        throw notToml(result.error(), sourceName);
    }
    root = std::move(result).table();
#endif
    // A fresh parser per file, so claims, file sample ids and anyMidi_ never carry over between
    // files.
    return SetUpFileParser(sourceName, sampleFiles).parse(root);
}

}  // namespace Orv
