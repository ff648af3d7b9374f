#pragma once

// A small LV2 host on lilv for the plugin's tests: loads the bundle from the
// build tree, instantiates the instrument, and runs it block by block with
// MIDI messages and the transport's position at given frames.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orv::Testing {

// One MIDI message at a frame of the host's timeline.
struct TimedMessage {
    uint64_t frame;
    uint8_t bytes[3];
    uint32_t size;
};

class Lv2Host {
public:
    enum Port : uint32_t { kEvents, kLeft, kRight, kVolume, kTempo, kLatency, kTiming };

    explicit Lv2Host(double sampleRate = 44100.0, uint32_t maxBlockFrames = 8192)
        : world_(lilv_world_new()),
          events_(kEventBytes / sizeof(uint64_t)),
          left_(maxBlockFrames),
          right_(maxBlockFrames) {
        map_.handle = this;
        map_.map = [](LV2_URID_Map_Handle handle, const char* uri) {
            auto& ids = static_cast<Lv2Host*>(handle)->ids_;
            const auto [entry, added] = ids.try_emplace(uri, LV2_URID(ids.size() + 1));
            return entry->second;
        };
        unmap_.handle = this;
        unmap_.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID id) -> const char* {
            for (const auto& [uri, known] : static_cast<Lv2Host*>(handle)->ids_) {
                if (known == id) return uri.c_str();
            }
            return nullptr;
        };
        mapFeature_ = {LV2_URID__map, &map_};
        // As a host that shows program names: told when they change.
        midiNamesUpdate_.handle = this;
        midiNamesUpdate_.update = [](void* handle) {
            ++static_cast<Lv2Host*>(handle)->midiNamesUpdates;
        };
        midiNamesFeature_ = {"http://ardour.org/lv2/midnam#update", &midiNamesUpdate_};
        features_[0] = &mapFeature_;
        features_[1] = &midiNamesFeature_;
        features_[2] = nullptr;

        LilvNode* bundle = lilv_new_file_uri(world_, nullptr, ORVALY_LV2_BUNDLE "/");
        lilv_world_load_bundle(world_, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world_, "urn:orvaly:instrument");
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
        lilv_node_free(uri);
        if (plugin_ == nullptr) {
            throw std::runtime_error("the bundle " ORVALY_LV2_BUNDLE " holds no orvaly plugin");
        }
        instance_ = lilv_plugin_instantiate(plugin_, sampleRate, features_);
        if (instance_ == nullptr) {
            throw std::runtime_error("the plugin did not instantiate");
        }
        lv2_atom_forge_init(&forge_, &map_);
        midiEvent_ = map_.map(this, LV2_MIDI__MidiEvent);
        timePosition_ = map_.map(this, LV2_TIME__Position);
        timeBeat_ = map_.map(this, LV2_TIME__beat);
        timeBpm_ = map_.map(this, LV2_TIME__beatsPerMinute);
        timeSpeed_ = map_.map(this, LV2_TIME__speed);
        timeFrame_ = map_.map(this, LV2_TIME__frame);
        timeBar_ = map_.map(this, LV2_TIME__bar);
        timeBarBeat_ = map_.map(this, LV2_TIME__barBeat);
        timeBeatUnit_ = map_.map(this, LV2_TIME__beatUnit);
        timeBeatsPerBar_ = map_.map(this, LV2_TIME__beatsPerBar);

        lilv_instance_connect_port(instance_, kEvents, events_.data());
        lilv_instance_connect_port(instance_, kLeft, left_.data());
        lilv_instance_connect_port(instance_, kRight, right_.data());
        lilv_instance_connect_port(instance_, kVolume, &volumeDecibels);
        lilv_instance_connect_port(instance_, kTempo, &tempoBpm);
        lilv_instance_connect_port(instance_, kLatency, &latencyFrames);
        lilv_instance_connect_port(instance_, kTiming, &timing);
        lilv_instance_activate(instance_);
        beginBlock();
    }

    ~Lv2Host() {
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
        lilv_world_free(world_);
    }

    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    // The next block's events, in frame order: a MIDI message, or the
    // transport's position (rolling at speed 1) at an offset in the block.
    void message(uint32_t offset, const uint8_t* bytes, uint32_t size) {
        lv2_atom_forge_frame_time(&forge_, offset);
        lv2_atom_forge_atom(&forge_, size, midiEvent_);
        lv2_atom_forge_write(&forge_, bytes, size);
    }
    void position(uint32_t offset, double beat, double beatsPerMinute) {
        lv2_atom_forge_frame_time(&forge_, offset);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge_, &frame, 0, timePosition_);
        lv2_atom_forge_key(&forge_, timeSpeed_);
        lv2_atom_forge_float(&forge_, 1.0f);
        lv2_atom_forge_key(&forge_, timeBeat_);
        lv2_atom_forge_double(&forge_, beat);
        lv2_atom_forge_key(&forge_, timeBpm_);
        lv2_atom_forge_float(&forge_, float(beatsPerMinute));
        lv2_atom_forge_pop(&forge_, &frame);
    }
    // The position as Ardour 7 sends it, for the output at `offset`: its
    // timeline frame, the speed (0 while stopped and in the pre-roll), and
    // the bar and beat in the bar of 4/4 from the frame (0 before the
    // start), rounded down to its 1/1920 of a beat, with the tempo.
    void timelinePosition(uint32_t offset, int64_t timelineFrame, float speed,
                          double beatsPerMinute) {
        constexpr int64_t kHostTicksPerBeat = 1920;
        constexpr int64_t kBeatsPerBar = 4;
        const double beats =
            double(std::max<int64_t>(0, timelineFrame)) / 44100.0 * beatsPerMinute / 60.0;
        const auto hostTicks = int64_t(beats * kHostTicksPerBeat);
        const int64_t bar = hostTicks / (kBeatsPerBar * kHostTicksPerBeat);
        const double inBar =
            double(hostTicks - bar * kBeatsPerBar * kHostTicksPerBeat) / kHostTicksPerBeat;
        lv2_atom_forge_frame_time(&forge_, offset);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge_, &frame, 0, timePosition_);
        lv2_atom_forge_key(&forge_, timeFrame_);
        lv2_atom_forge_long(&forge_, timelineFrame);
        lv2_atom_forge_key(&forge_, timeSpeed_);
        lv2_atom_forge_float(&forge_, speed);
        lv2_atom_forge_key(&forge_, timeBarBeat_);
        lv2_atom_forge_float(&forge_, float(inBar));
        lv2_atom_forge_key(&forge_, timeBar_);
        lv2_atom_forge_long(&forge_, bar);
        lv2_atom_forge_key(&forge_, timeBeatUnit_);
        lv2_atom_forge_int(&forge_, 4);
        lv2_atom_forge_key(&forge_, timeBeatsPerBar_);
        lv2_atom_forge_float(&forge_, float(kBeatsPerBar));
        lv2_atom_forge_key(&forge_, timeBpm_);
        lv2_atom_forge_float(&forge_, float(beatsPerMinute));
        lv2_atom_forge_pop(&forge_, &frame);
    }

    // Runs one block with the events given since the last; its frames are
    // then in left() and right().
    void run(uint32_t frames) {
        lv2_atom_forge_pop(&forge_, &sequence_);
        lilv_instance_run(instance_, frames);
        beginBlock();
    }

    // The plugin's state as a host saves it in a session: Turtle text.
    std::string savedState() {
        LilvState* state = lilv_state_new_from_instance(
            plugin_, instance_, &map_, nullptr, nullptr, nullptr, nullptr,
            [](const char*, void*, uint32_t*, uint32_t*) -> const void* { return nullptr; },
            nullptr, 0, features_);
        char* text =
            lilv_state_to_string(world_, &map_, &unmap_, state, "urn:orvaly:test-state", nullptr);
        std::string saved = text == nullptr ? std::string() : std::string(text);
        lilv_free(text);
        lilv_state_free(state);
        return saved;
    }
    // Restores a saved state between blocks, as a host loading a session.
    void restoreState(const std::string& saved) {
        LilvState* state = lilv_state_new_from_string(world_, &map_, saved.c_str());
        if (state == nullptr) {
            throw std::runtime_error("lilv cannot read the saved state");
        }
        lilv_state_restore(state, instance_, nullptr, nullptr, 0, features_);
        lilv_state_free(state);
    }
    // Restores a preset of the bundle by its URI, as a host's preset menu
    // does: its data read from the bundle, then its state restored.
    void restorePreset(const char* uri) {
        LilvNode* preset = lilv_new_uri(world_, uri);
        lilv_world_load_resource(world_, preset);
        LilvState* state = lilv_state_new_from_world(world_, &map_, preset);
        lilv_node_free(preset);
        if (state == nullptr) {
            throw std::runtime_error(std::string("the bundle has no preset ") + uri);
        }
        lilv_state_restore(state, instance_, nullptr, nullptr, 0, features_);
        lilv_state_free(state);
    }
    // The plugin's MIDI name document and its model, as a host that shows
    // program and key names reads them; empty when it offers none.
    std::pair<std::string, std::string> midiNames() const {
        struct Interface {
            char* (*document)(LV2_Handle);
            char* (*model)(LV2_Handle);
            void (*release)(char*);
        };
        const auto* names = static_cast<const Interface*>(
            lilv_instance_get_extension_data(instance_, "http://ardour.org/lv2/midnam#interface"));
        if (names == nullptr) {
            return {};
        }
        const LV2_Handle handle = lilv_instance_get_handle(instance_);
        char* document = names->document(handle);
        char* model = names->model(handle);
        std::pair<std::string, std::string> texts{document == nullptr ? "" : document,
                                                  model == nullptr ? "" : model};
        names->release(document);
        names->release(model);
        return texts;
    }
    int midiNamesUpdates = 0;  // the plugin's calls of the update feature

    // The host's deactivate and activate, as on a change of its settings.
    void reactivate() {
        lilv_instance_deactivate(instance_);
        lilv_instance_activate(instance_);
    }

    // A control port's range and default, as the bundle declares them.
    struct Range {
        float minimum;
        float maximum;
        float defaultValue;
    };
    Range portRange(const char* symbol) const {
        LilvNode* name = lilv_new_string(world_, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin_, name);
        lilv_node_free(name);
        if (port == nullptr) {
            throw std::runtime_error(std::string("no port ") + symbol);
        }
        LilvNode* values[3] = {};
        lilv_port_get_range(plugin_, port, &values[2], &values[0], &values[1]);
        Range range{};
        float* fields[3] = {&range.minimum, &range.maximum, &range.defaultValue};
        for (int i = 0; i < 3; ++i) {
            if (values[i] == nullptr) {
                throw std::runtime_error(std::string("the port ") + symbol + " declares no range");
            }
            *fields[i] = lilv_node_as_float(values[i]);
            lilv_node_free(values[i]);
        }
        return range;
    }

    const float* left() const { return left_.data(); }
    const float* right() const { return right_.data(); }
    LilvInstance* instance() const { return instance_; }

    float volumeDecibels = 0.0f;
    float tempoBpm = 120.0f;
    float latencyFrames = -1.0f;
    float timing = 0.0f;  // 0 exact, 1 live

private:
    static constexpr std::size_t kEventBytes = 1 << 20;

    void beginBlock() {
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(events_.data()), kEventBytes);
        lv2_atom_forge_sequence_head(&forge_, &sequence_, 0);
    }

    LilvWorld* world_;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
    LV2_Feature mapFeature_{};
    struct {
        void* handle;
        void (*update)(void*);
    } midiNamesUpdate_{};
    LV2_Feature midiNamesFeature_{};
    const LV2_Feature* features_[3]{};
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame sequence_{};
    LV2_URID midiEvent_ = 0, timePosition_ = 0, timeBeat_ = 0, timeBpm_ = 0, timeSpeed_ = 0,
             timeFrame_ = 0, timeBar_ = 0, timeBarBeat_ = 0, timeBeatUnit_ = 0,
             timeBeatsPerBar_ = 0;
    std::vector<uint64_t> events_;  // 64-bit aligned, as atoms are
    std::vector<float> left_;
    std::vector<float> right_;
};

// Plays timed messages through the host in blocks of the given sizes (the
// list repeats), `frames` frames in all, and returns the output interleaved
// left, right. blockStart(frame, size) may add events at the start of each
// block, ahead of its messages.
template <typename BlockStart>
std::vector<float> playThrough(Lv2Host& host, const std::vector<TimedMessage>& messages,
                               uint64_t frames, const std::vector<uint32_t>& blockSizes,
                               BlockStart blockStart) {
    std::vector<float> out;
    out.reserve(2 * frames);
    std::size_t next = 0;
    std::size_t sizeIndex = 0;
    uint64_t start = 0;
    while (start < frames) {
        const uint32_t size = uint32_t(
            std::min<uint64_t>(blockSizes[sizeIndex++ % blockSizes.size()], frames - start));
        blockStart(start, size);
        while (next < messages.size() && messages[next].frame < start + size) {
            host.message(uint32_t(messages[next].frame - start), messages[next].bytes,
                         messages[next].size);
            ++next;
        }
        host.run(size);
        for (uint32_t i = 0; i < size; ++i) {
            out.push_back(host.left()[i]);
            out.push_back(host.right()[i]);
        }
        start += size;
    }
    return out;
}

// The same with no transport.
inline std::vector<float> playThrough(Lv2Host& host, const std::vector<TimedMessage>& messages,
                                      uint64_t frames, const std::vector<uint32_t>& blockSizes) {
    return playThrough(host, messages, frames, blockSizes, [](uint64_t, uint32_t) {});
}

// A song's messages at its own frames (from its start), played as Ardour 7
// plays a MIDI region from the timeline's start with the transport rolling
// and the plugin's latency compensated: stopped at frame 0 for a while,
// then, from a block's start, a pre-roll of speed 0 with the timeline frame
// counting up to 0, and rolling from output frame startFrame on. Each
// message goes latencyFrames before its frame on the timeline, so that the
// plugin's output puts it there; a position goes with every block, for its
// output. Returns the output interleaved, startFrame + songFrames frames.
inline std::vector<float> playRolling(Lv2Host& host, const std::vector<TimedMessage>& songMessages,
                                      double beatsPerMinute, uint32_t latencyFrames,
                                      uint64_t songFrames, const std::vector<uint32_t>& blockSizes,
                                      uint64_t& startFrame) {
    constexpr uint64_t kStoppedFrames = 2000;
    constexpr uint64_t kPreRollExtraFrames = 768;  // Ardour's pre-roll starts a little early
    uint64_t preRoll = 0;
    for (std::size_t i = 0; preRoll < kStoppedFrames; ++i) {
        preRoll += blockSizes[i % blockSizes.size()];
    }
    startFrame = preRoll + kPreRollExtraFrames + latencyFrames;
    std::vector<TimedMessage> messages = songMessages;
    for (TimedMessage& message : messages) {
        message.frame += startFrame - latencyFrames;
    }
    return playThrough(host, messages, startFrame + songFrames, blockSizes,
                       [&](uint64_t start, uint32_t) {
                           if (start < preRoll) {
                               host.timelinePosition(0, 0, 0.0f, beatsPerMinute);
                               return;
                           }
                           const int64_t timeline = int64_t(start) - int64_t(startFrame);
                           host.timelinePosition(0, timeline, timeline < 0 ? 0.0f : 1.0f,
                                                 beatsPerMinute);
                       });
}

}  // namespace Orv::Testing
