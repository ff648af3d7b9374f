// The LV2 instrument: the host's ports and atoms in, LivePlayer's frames out.

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/audio_format.h"
#include "midi/midi_file.h"
#include "midi/roles.h"
#include "plugin/live_player.h"
#include "plugin/midi_names.h"
#include "plugin/rate_converter.h"

namespace Orv::Live {
namespace {

constexpr const char* kPluginUri = "urn:orvaly:instrument";
// The saved state's properties, both strings, declared in orvaly.ttl.
// The set-up the plugin plays, by name ("song", "gm"): its sounds and its
// MIDI map. Restored first, since the roles are its tracks.
constexpr const char* kSetUpUri = "urn:orvaly:instrument#setUp";
// What each MIDI channel plays, as the set-up's track names from channel 1
// to 16 with commas between ("plucks,lead,..."); "none" for a channel that
// plays nothing, "drums" for channel 10, which goes by key. Names rather
// than numbers, so that a session outlives a change in the order of the
// roles.
constexpr const char* kChannelRolesUri = "urn:orvaly:instrument#channelRoles";

// A host that shows program and key names asks for a MIDI name document
// through this interface, and may offer a feature by which the plugin says
// the document changed. Declared here as hosts define them: no header of
// Debian's LV2 carries them.
constexpr const char* kMidiNamesInterfaceUri = "http://ardour.org/lv2/midnam#interface";
constexpr const char* kMidiNamesUpdateUri = "http://ardour.org/lv2/midnam#update";
struct MidiNamesInterface {
    char* (*document)(LV2_Handle instance);  // allocated; freed through release
    char* (*model)(LV2_Handle instance);
    void (*release)(char* text);
};
struct MidiNamesUpdate {
    void* handle;
    void (*update)(void* handle);
};
constexpr std::string_view kNoRoleName = "none";
constexpr std::string_view kDrumChannelName = "drums";

// The port indices of the Turtle description.
enum Port : uint32_t {
    kMidiInPort,
    kLeftOutPort,
    kRightOutPort,
    kVolumeDecibelsPort,
    kTempoBpmPort,
    kLatencyFramesPort,
    kTimingPort,
    kPortCount
};

// The control ports' ranges, as orvaly.ttl declares them. A value out of
// range is held to it; NaN and infinities leave the last good value.
constexpr float kVolumeMinDecibels = -60.0f;  // the lowest setting mutes
constexpr float kVolumeMaxDecibels = 12.0f;
constexpr float kVolumeDefaultDecibels = 0.0f;
constexpr float kTempoMinBpm = 20.0f;
constexpr float kTempoMaxBpm = 400.0f;
constexpr float kTempoDefaultBpm = 120.0f;
// Timing: 0 exact (the render's ticks), 1 live (a short latency).
constexpr float kTimingExact = 0.0f;
constexpr float kTimingLive = 1.0f;

// A volume change glides to its gain over this long, linearly per frame:
// at full scale a step adds at most 1/220 to a frame's change at 44 100 Hz.
constexpr double kLevelRampSeconds = 0.005;

float heldToRange(float value, float minimum, float maximum, float last) {
    return std::isfinite(value) ? std::clamp(value, minimum, maximum) : last;
}

// The volume's gain on the output, changed in a ramp. Steady at unity it
// leaves the frames untouched, bit for bit; steady at the lowest setting it
// writes silence (+0). Allocates nothing.
class Level {
public:
    explicit Level(double hostFramesPerSecond)
        : rampFrames_(std::max<uint32_t>(1, uint32_t(std::lround(kLevelRampSeconds *
                                                                 hostFramesPerSecond)))) {}

    // The volume in dB, within its range: from the next frame on, a ramp
    // to its gain from wherever the level is.
    void set(float decibels) {
        const float gain =
            decibels <= kVolumeMinDecibels ? 0.0f : float(std::pow(10.0, double(decibels) / 20.0));
        if (gain == target_) {
            return;
        }
        from_ = ramped();
        target_ = gain;
        position_ = 0;
    }

    // The setting's gain at once, no ramp: for the first block after
    // activation, which has nothing to glide from.
    void jump(float decibels) {
        set(decibels);
        position_ = rampFrames_;
    }

    void apply(float* left, float* right, uint32_t frames) {
        uint32_t i = 0;
        for (; i < frames && position_ < rampFrames_; ++i) {
            ++position_;
            const float gain = ramped();
            left[i] *= gain;
            right[i] *= gain;
        }
        if (i == frames || target_ == 1.0f) {
            return;
        }
        if (target_ == 0.0f) {
            std::fill(left + i, left + frames, 0.0f);
            std::fill(right + i, right + frames, 0.0f);
            return;
        }
        for (; i < frames; ++i) {
            left[i] *= target_;
            right[i] *= target_;
        }
    }

private:
    // The gain at position_ frames into the ramp: from_ at 0, target_ at
    // its end exactly.
    float ramped() const {
        if (position_ >= rampFrames_) {
            return target_;
        }
        return from_ + (target_ - from_) * (float(position_) / float(rampFrames_));
    }

    uint32_t rampFrames_;
    uint32_t position_ = 0;
    float from_ = 1.0f;
    float target_ = 1.0f;
};

struct Uris {
    explicit Uris(const LV2_URID_Map& map)
        : atomBlank(map.map(map.handle, LV2_ATOM__Blank)),
          atomObject(map.map(map.handle, LV2_ATOM__Object)),
          atomDouble(map.map(map.handle, LV2_ATOM__Double)),
          atomFloat(map.map(map.handle, LV2_ATOM__Float)),
          atomInt(map.map(map.handle, LV2_ATOM__Int)),
          atomLong(map.map(map.handle, LV2_ATOM__Long)),
          midiEvent(map.map(map.handle, LV2_MIDI__MidiEvent)),
          timePosition(map.map(map.handle, LV2_TIME__Position)),
          timeBar(map.map(map.handle, LV2_TIME__bar)),
          timeBarBeat(map.map(map.handle, LV2_TIME__barBeat)),
          timeBeat(map.map(map.handle, LV2_TIME__beat)),
          timeBeatsPerBar(map.map(map.handle, LV2_TIME__beatsPerBar)),
          timeBeatsPerMinute(map.map(map.handle, LV2_TIME__beatsPerMinute)),
          timeFrame(map.map(map.handle, LV2_TIME__frame)),
          timeSpeed(map.map(map.handle, LV2_TIME__speed)),
          atomString(map.map(map.handle, LV2_ATOM__String)),
          setUp(map.map(map.handle, kSetUpUri)),
          channelRoles(map.map(map.handle, kChannelRolesUri)) {}

    LV2_URID atomBlank, atomObject, atomDouble, atomFloat, atomInt, atomLong;
    LV2_URID midiEvent;
    LV2_URID timePosition, timeBar, timeBarBeat, timeBeat, timeBeatsPerBar, timeBeatsPerMinute,
        timeFrame, timeSpeed;
    LV2_URID atomString, setUp, channelRoles;
};

class Plugin {
public:
    // At any rate but the engine's own, a converter takes the player's
    // frames to the host's rate.
    Plugin(const LV2_URID_Map& map, double hostFramesPerSecond,
           const MidiNamesUpdate* midiNamesUpdate)
        : uris_(map), midiNamesUpdate_(midiNamesUpdate), level_(hostFramesPerSecond) {
        if (hostFramesPerSecond != double(kFramesPerSecond)) {
            converter_ = std::make_unique<RateConverter>(hostFramesPerSecond);
        }
        keepChannelRoles();
    }

    void connect(uint32_t port, void* data) {
        if (port < kPortCount) {
            ports_[port] = data;
        }
    }

    void activate() {
        applyTiming();  // before the restart, whose silence is its latency
        player_.restart();
        if (converter_) {
            converter_->reset();
        }
        hostFrame_ = 0;
        levelSet_ = false;
    }

    void run(uint32_t frames) {
        auto* left = static_cast<float*>(ports_[kLeftOutPort]);
        auto* right = static_cast<float*>(ports_[kRightOutPort]);
        if (const auto* tempo = static_cast<const float*>(ports_[kTempoBpmPort])) {
            tempoBpm_ = heldToRange(*tempo, kTempoMinBpm, kTempoMaxBpm, tempoBpm_);
            player_.setTempo(double(tempoBpm_));
        }
        applyTiming();
        if (const auto* events = static_cast<const LV2_Atom_Sequence*>(ports_[kMidiInPort])) {
            LV2_ATOM_SEQUENCE_FOREACH(events, event) {
                const auto offset =
                    uint32_t(std::clamp<int64_t>(event->time.frames, 0, int64_t(frames)));
                if (event->body.type == uris_.midiEvent) {
                    player_.midiMessage(playerFrame(offset),
                                        reinterpret_cast<const uint8_t*>(event + 1),
                                        event->body.size);
                } else if (event->body.type == uris_.atomObject ||
                           event->body.type == uris_.atomBlank) {
                    position(outputFrame(offset),
                             reinterpret_cast<const LV2_Atom_Object*>(&event->body));
                }
            }
        }
        if (converter_) {
            converter_->render(player_, left, right, frames);
        } else {
            player_.render(left, right, frames);
        }
        hostFrame_ += frames;
        if (const auto* volume = static_cast<const float*>(ports_[kVolumeDecibelsPort])) {
            volumeDecibels_ =
                heldToRange(*volume, kVolumeMinDecibels, kVolumeMaxDecibels, volumeDecibels_);
        }
        if (levelSet_) {
            level_.set(volumeDecibels_);
        } else {
            level_.jump(volumeDecibels_);
            levelSet_ = true;
        }
        level_.apply(left, right, frames);
        if (auto* latency = static_cast<float*>(ports_[kLatencyFramesPort])) {
            *latency = float(hostLatencyFrames());
        }
        keepChannelRoles();
    }

    // The set-up and the channels' roles for the host, which may save while
    // blocks run: only restore changes the set-up, and never beside a save.
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle) const {
        const std::string setUp(player_.setUpName());
        const LV2_State_Status status =
            store(handle, uris_.setUp, setUp.c_str(), setUp.size() + 1, uris_.atomString,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        if (status != LV2_STATE_SUCCESS) {
            return status;
        }
        std::string text;
        for (uint8_t channel = 0; channel < channelRoles_.size(); ++channel) {
            const int role = channelRoles_[channel].load(std::memory_order_relaxed);
            text += channel == 0 ? "" : ",";
            text += channel == Midi::kDrumChannel ? kDrumChannelName
                    : role == Midi::kNoRole       ? kNoRoleName
                                                  : player_.routing().midiMap().roleName(role);
        }
        return store(handle, uris_.channelRoles, text.c_str(), text.size() + 1, uris_.atomString,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    // Never runs beside run (the host's instantiation class), so it may
    // allocate: another set-up is built here. The set-up first, then the
    // channels' roles, which are its track names. A set-up or a channel's
    // name the plugin does not know, and a state without the property,
    // leave the set-up or the channel as it is.
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
        LV2_State_Status status = LV2_STATE_SUCCESS;
        const std::optional<std::string_view> setUp =
            stateString(retrieve, handle, uris_.setUp, status);
        const std::optional<std::string_view> roles =
            stateString(retrieve, handle, uris_.channelRoles, status);
        if (setUp) {
            try {
                const std::string_view before = player_.setUpName();
                if (player_.useSetUp(*setUp) && player_.setUpName() != before &&
                    midiNamesUpdate_ != nullptr) {
                    midiNamesUpdate_->update(midiNamesUpdate_->handle);  // new track names
                }
            } catch (const std::exception&) {
                status = LV2_STATE_ERR_UNKNOWN;  // the set-up in force stays
            }
        }
        if (roles) {
            restoreChannelRoles(*roles);
        }
        keepChannelRoles();
        return status;
    }

    // The programs' and drum keys' names under the set-up in force, and a
    // model name per set-up. Host threads only: they allocate.
    std::string midiNames() const {
        return midiNameDocument(player_.routing().midiMap(), midiNamesModel());
    }
    std::string midiNamesModel() const {
        return "orvaly " + std::string(player_.setUpName());
    }

private:
    // A string property of a saved state, up to its first NUL; none when
    // the state lacks it, or holds another type, which sets status to
    // LV2_STATE_ERR_BAD_TYPE.
    std::optional<std::string_view> stateString(LV2_State_Retrieve_Function retrieve,
                                                LV2_State_Handle handle, LV2_URID key,
                                                LV2_State_Status& status) const {
        size_t size = 0;
        uint32_t type = 0;
        uint32_t flags = 0;
        const void* value = retrieve(handle, key, &size, &type, &flags);
        if (value == nullptr) {
            return std::nullopt;
        }
        if (type != uris_.atomString) {
            status = LV2_STATE_ERR_BAD_TYPE;
            return std::nullopt;
        }
        const std::string_view text(static_cast<const char*>(value), size);
        return text.substr(0, text.find('\0'));
    }

    void restoreChannelRoles(std::string_view text) {
        for (uint8_t channel = 0; channel < channelRoles_.size() && !text.empty(); ++channel) {
            const size_t comma = text.find(',');
            const std::string_view name = text.substr(0, comma);
            text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
            if (name == kNoRoleName) {
                player_.routing().setRoleOfChannel(channel, Midi::kNoRole);
            } else if (const std::optional<int> role = player_.routing().midiMap().findRole(name)) {
                player_.routing().setRoleOfChannel(channel, *role);
            }
        }
    }

    // The player's input frame (44 100 per second) of a host frame of this block.
    uint64_t playerFrame(uint32_t offset) const {
        if (!converter_) {
            return player_.frame() + offset;
        }
        return uint64_t(double(hostFrame_ + offset) / converter_->ratio());
    }

    // The player's output frame (44 100 per second, the latency included)
    // that leaves at a host frame of this block.
    uint64_t outputFrame(uint32_t offset) const {
        if (!converter_) {
            return player_.frame() + offset;
        }
        const double frame =
            (double(hostFrame_ + offset) - double(converter_->delayFrames())) / converter_->ratio();
        return uint64_t(std::max(0.0, frame));
    }

    // A number atom of any of the types hosts use for time's properties.
    std::optional<double> number(const LV2_Atom* atom) const {
        if (atom == nullptr) {
            return std::nullopt;
        }
        if (atom->type == uris_.atomDouble) {
            return reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
        }
        if (atom->type == uris_.atomFloat) {
            return double(reinterpret_cast<const LV2_Atom_Float*>(atom)->body);
        }
        if (atom->type == uris_.atomLong) {
            return double(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
        }
        if (atom->type == uris_.atomInt) {
            return double(reinterpret_cast<const LV2_Atom_Int*>(atom)->body);
        }
        return std::nullopt;
    }

    void position(uint64_t outputFrame, const LV2_Atom_Object* object) {
        if (object->body.otype != uris_.timePosition) {
            return;
        }
        const LV2_Atom* bar = nullptr;
        const LV2_Atom* barBeat = nullptr;
        const LV2_Atom* beat = nullptr;
        const LV2_Atom* beatsPerBar = nullptr;
        const LV2_Atom* bpm = nullptr;
        const LV2_Atom* frame = nullptr;
        const LV2_Atom* speed = nullptr;
        lv2_atom_object_get(object, uris_.timeBar, &bar, uris_.timeBarBeat, &barBeat,
                            uris_.timeBeat, &beat, uris_.timeBeatsPerBar, &beatsPerBar,
                            uris_.timeBeatsPerMinute, &bpm, uris_.timeFrame, &frame,
                            uris_.timeSpeed, &speed, 0);
        const std::optional<double> rate = number(speed);
        const double beatsPerMinute = number(bpm).value_or(0.0);
        player_.transport(outputFrame,
                          songFrame(frame, bar, barBeat, beat, beatsPerBar, beatsPerMinute),
                          rate && *rate > 0.0, beatsPerMinute);
    }

    // The host's time in the player's frames from the song's start.
    // time:frame counts the host's timeline from the start of its beats to
    // the frame, where hosts give it: their beats may be rounded (to 1/1920
    // of a beat, some 10 frames) or held at 0 before the start. Else
    // time:beat, or the bar and the beat in it, at the host's tempo. None
    // for a time beyond ±2^50 frames (800 years), which the tick arithmetic
    // could not take.
    std::optional<int64_t> songFrame(const LV2_Atom* frame, const LV2_Atom* bar,
                                     const LV2_Atom* barBeat, const LV2_Atom* beat,
                                     const LV2_Atom* beatsPerBar, double beatsPerMinute) const {
        constexpr double kFarthestFrames = 0x1p50;
        const auto whole = [](double frames) -> std::optional<int64_t> {
            if (!(std::fabs(frames) <= kFarthestFrames)) {
                return std::nullopt;  // NaN too
            }
            return std::llround(frames);
        };
        const double ratio = converter_ ? converter_->ratio() : 1.0;
        if (const std::optional<double> frames = number(frame)) {
            return whole(*frames / ratio);
        }
        std::optional<double> beats = number(beat);
        if (!beats) {
            const std::optional<double> bars = number(bar);
            const std::optional<double> inBar = number(barBeat);
            const std::optional<double> perBar = number(beatsPerBar);
            if (bars && inBar && perBar) {
                beats = *bars * *perBar + *inBar;
            }
        }
        if (!beats || !(beatsPerMinute > 0.0)) {
            return std::nullopt;
        }
        return whole(*beats * 60.0 / beatsPerMinute * double(kFramesPerSecond));
    }

    Uris uris_;
    LivePlayer player_;
    std::unique_ptr<RateConverter> converter_;
    // A copy of the channels' roles that the host's save may read while run
    // changes them.
    void keepChannelRoles() {
        for (uint8_t channel = 0; channel < channelRoles_.size(); ++channel) {
            channelRoles_[channel].store(int8_t(player_.routing().roleOfChannel(channel)),
                                         std::memory_order_relaxed);
        }
    }

    std::array<std::atomic<int8_t>, Midi::kChannelCount> channelRoles_{};
    void applyTiming() {
        if (const auto* timing = static_cast<const float*>(ports_[kTimingPort])) {
            timing_ = heldToRange(*timing, kTimingExact, kTimingLive, timing_);
            player_.setTiming(std::lround(timing_) == std::lround(kTimingLive)
                                  ? LivePlayer::Timing::kLive
                                  : LivePlayer::Timing::kExact);
        }
    }

    // The player's latency at the host's rate, with the converter's own.
    uint32_t hostLatencyFrames() const {
        if (!converter_) {
            return player_.latencyFrames();
        }
        return uint32_t(std::lround(player_.latencyFrames() * converter_->ratio())) +
               converter_->delayFrames();
    }

    uint64_t hostFrame_ = 0;  // of the next block's start
    // The controls' last good values, within their ranges.
    const MidiNamesUpdate* midiNamesUpdate_;  // null when the host offers none
    float volumeDecibels_ = kVolumeDefaultDecibels;
    float tempoBpm_ = kTempoDefaultBpm;
    float timing_ = kTimingExact;
    Level level_;
    bool levelSet_ = false;  // whether a block ran since activation
    void* ports_[kPortCount] = {};
};

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
    const LV2_URID_Map* map = nullptr;
    const MidiNamesUpdate* midiNamesUpdate = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) {
            map = static_cast<const LV2_URID_Map*>(features[i]->data);
        } else if (std::strcmp(features[i]->URI, kMidiNamesUpdateUri) == 0) {
            midiNamesUpdate = static_cast<const MidiNamesUpdate*>(features[i]->data);
        }
    }
    if (map == nullptr) {
        return nullptr;
    }
    // The sample bank is built here, before the host ever calls run.
    try {
        return new Plugin(*map, rate, midiNamesUpdate);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    static_cast<Plugin*>(handle)->connect(port, data);
}

void activate(LV2_Handle handle) {
    static_cast<Plugin*>(handle)->activate();
}

void run(LV2_Handle handle, uint32_t frames) {
    static_cast<Plugin*>(handle)->run(frames);
}

void cleanup(LV2_Handle handle) {
    delete static_cast<Plugin*>(handle);
}

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store,
                           LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*) {
    return static_cast<const Plugin*>(handle)->save(store, stateHandle);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*) {
    return static_cast<Plugin*>(handle)->restore(retrieve, stateHandle);
}

const LV2_State_Interface kStateInterface = {saveState, restoreState};

// A copy the host frees through release; null if it cannot be made.
char* copied(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.c_str(), text.size() + 1);
    }
    return copy;
}

char* midiNamesDocument(LV2_Handle handle) {
    try {
        return copied(static_cast<const Plugin*>(handle)->midiNames());
    } catch (const std::exception&) {
        return nullptr;
    }
}

char* midiNamesModel(LV2_Handle handle) {
    try {
        return copied(static_cast<const Plugin*>(handle)->midiNamesModel());
    } catch (const std::exception&) {
        return nullptr;
    }
}

void releaseText(char* text) {
    std::free(text);
}

const MidiNamesInterface kMidiNamesInterface = {midiNamesDocument, midiNamesModel, releaseText};

const void* extensionData(const char* uri) {
    if (std::strcmp(uri, LV2_STATE__interface) == 0) {
        return &kStateInterface;
    }
    if (std::strcmp(uri, kMidiNamesInterfaceUri) == 0) {
        return &kMidiNamesInterface;
    }
    return nullptr;
}

const LV2_Descriptor kDescriptor = {kPluginUri, instantiate, connectPort, activate,
                                    run,        nullptr,     cleanup,     extensionData};

}  // namespace
}  // namespace Orv::Live

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &Orv::Live::kDescriptor : nullptr;
}
