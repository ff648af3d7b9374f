#include "plugin/live_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/audio_format.h"
#include "engine/sequencer.h"
#include "engine/song_stream.h"
#include "midi/midi_file.h"
#include "midi/midi_time.h"
#include "midi/roles.h"
#include "samples/embedded_samples.h"
#include "samples/sample_bank.h"
#include "song/song_setup.h"

namespace Orv::Live {

namespace {

// The longest tick, at the slowest tempo.
const uint32_t kMaxTickFrames = samplesPerTick(kMinTempo);

constexpr uint8_t kNoteOffStatus = 0x80;
constexpr uint8_t kNoteOnStatus = 0x90;
constexpr uint8_t kControllerStatus = 0xB0;
constexpr uint8_t kProgramChangeStatus = 0xC0;
constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kAllNotesOff = 123;

uint32_t wholeTempo(double beatsPerMinute) {
    return uint32_t(std::clamp(std::lround(beatsPerMinute), long(kMinTempo), long(kMaxTempo)));
}

}  // namespace

LivePlayer::LivePlayer()
    : bank_(std::make_unique<SampleBank>()),
      trackBuffers_(std::make_unique<float[]>(std::tuple_size_v<TrackTable> * kMaxTickFrames)),
      tickBuffer_(std::make_unique<float[]>(kChannelsPerFrame * std::size_t(kMaxTickFrames))),
      queue_(std::make_unique<Pending[]>(kQueueCapacity)),
      drums_(std::make_unique<std::array<std::array<DrumState, 128>, Midi::kRoleCount>>()) {
    loadEmbeddedSamples(*bank_);
    for (std::size_t t = 0; t < blocks_.size(); ++t) {
        blocks_[t] = trackBuffers_.get() + t * kMaxTickFrames;
    }
    restart();
}

LivePlayer::~LivePlayer() = default;

void LivePlayer::restart() {
    tracks_ = std::make_unique<TrackTable>();
    setUpSong(*tracks_, *bank_);
    routing_.reset();
    tick_ = 0;
    tickStart_ = 0;
    tickFrames_ = 0;
    tickPosition_ = 0;
    silenceLeft_ = kLatencyFrames;
    blockStart_ = 0;
    hostTempo_ = 0;
    rolling_ = false;
    tickOffset_ = 0;
    queued_ = 0;
    for (auto& notes : held_) {
        notes.fill(false);
    }
    for (auto& drums : *drums_) {
        drums.fill(DrumState{});
    }
}

void LivePlayer::setTempo(double beatsPerMinute) {
    if (std::isfinite(beatsPerMinute)) {
        tempo_ = wholeTempo(beatsPerMinute);
    }
}

uint64_t LivePlayer::gridTick(uint64_t frame) const {
    const uint64_t frames = samplesPerTick(currentTempo());
    const uint64_t shifted = frame + frames / 2;  // round to the nearest first frame
    if (shifted < tickStart_) {
        return tick_;
    }
    return tick_ + (shifted - tickStart_) / frames;
}

double LivePlayer::hostTicks(uint64_t frame) const {
    const double seconds = (double(frame) - double(positionFrame_)) / kFramesPerSecond;
    return (positionBeat_ + seconds * positionBpm_ / 60.0) * kTicksPerBeat;
}

int64_t LivePlayer::hostGridTick(uint64_t frame) const {
    // The host's time from the song's start in frames, on the grid's ticks.
    const double beatFrames = 60.0 / positionBpm_ * kFramesPerSecond;
    const double frames = positionBeat_ * beatFrames + (double(frame) - double(positionFrame_));
    return std::llround(frames / samplesPerTick(currentTempo()));
}

uint64_t LivePlayer::placement(uint64_t frame) const {
    const uint64_t nearest = gridTick(frame);
    if (!rolling_) {
        return nearest;
    }
    // The tick the import gives the host's time, never one already
    // rendered, and never later than the nearest tick start.
    const int64_t hostTick = hostGridTick(frame) + tickOffset_;
    if (hostTick < int64_t(tick_)) {
        return tick_;
    }
    return std::min(uint64_t(hostTick), nearest);
}

void LivePlayer::transport(uint64_t frame, bool rolling, double beat, double beatsPerMinute) {
    if (std::isfinite(beatsPerMinute) && beatsPerMinute > 0.0) {
        const uint32_t whole = wholeTempo(beatsPerMinute);
        hostTempo_ = Midi::gridTempoBpm(whole, whole);
    }
    if (!rolling || !std::isfinite(beat) || !(beatsPerMinute > 0.0)) {
        rolling_ = false;
        return;
    }
    // A start, or a jump of more than a tick from where the beats were
    // heading: the host's tick here is the tick nearest this frame.
    const bool jumped = rolling_ && std::abs(hostTicks(frame) - beat * kTicksPerBeat) > 1.0;
    // A change of tempo re-anchors too: the host's time from the start is
    // counted at its present tempo.
    const bool anchor = !rolling_ || jumped || beatsPerMinute != positionBpm_;
    rolling_ = true;
    positionFrame_ = frame;
    positionBeat_ = beat;
    positionBpm_ = beatsPerMinute;
    if (anchor) {
        tickOffset_ = int64_t(gridTick(frame)) - hostGridTick(frame);
    }
}

void LivePlayer::midiMessage(uint64_t frame, const uint8_t* bytes, uint32_t size) {
    if (size < 2) {
        return;
    }
    const uint8_t kind = bytes[0] & 0xF0;
    const uint8_t channel = bytes[0] & 0x0F;
    if (kind == kProgramChangeStatus) {
        routing_.programChange(channel, bytes[1]);
    } else if (kind == kControllerStatus &&
               (bytes[1] == kAllSoundOff || bytes[1] == kAllNotesOff)) {
        allNotesOff(frame, channel);
    } else if (size >= 3 && (kind == kNoteOnStatus || kind == kNoteOffStatus)) {
        const uint8_t velocity = bytes[2] & 0x7F;
        noteEvent(frame, channel, bytes[1], velocity, kind == kNoteOnStatus && velocity > 0);
    }
}

void LivePlayer::noteEvent(uint64_t frame, uint8_t channel, uint8_t key, uint8_t velocity,
                           bool on) {
    const std::optional<RoutedNote> routed = routing_.route(channel, key);
    if (!routed) {
        return;
    }
    const uint64_t tick = placement(frame);
    Pending event{tick, uint8_t(routed->role), routed->note, velocity, on, false, false};
    if (!routed->stroke) {
        enqueue(event, false);
        return;
    }
    // A stroke rings for its drum's length: its note-off waits until then,
    // or until the drum's next stroke, which the held note-off precedes.
    DrumState& drum = (*drums_)[routed->role][routed->note];
    if (on) {
        if (drum.offHeld) {
            for (uint32_t i = 0; i < queued_; ++i) {
                Pending& waiting = queue_[i];
                if (waiting.ringHold && waiting.role == event.role && waiting.note == event.note) {
                    Pending moved = waiting;
                    std::memmove(&queue_[i], &queue_[i + 1], (queued_ - i - 1) * sizeof(Pending));
                    --queued_;
                    moved.tick = tick;
                    moved.ringHold = false;
                    enqueue(moved, true);
                    break;
                }
            }
            drum.offHeld = false;
        }
        drum.lastWasOn = true;
        drum.onTick = tick;
        enqueue(event, false);
        return;
    }
    if (drum.lastWasOn) {
        const uint64_t ringEnd =
            drum.onTick + Midi::ringTicks(routed->role, samplesPerTick(currentTempo()));
        if (ringEnd > tick) {
            event.tick = ringEnd;
            event.ringHold = true;
            drum.offHeld = true;
        }
    }
    drum.lastWasOn = false;
    enqueue(event, false);
}

void LivePlayer::allNotesOff(uint64_t frame, uint8_t channel) {
    const uint64_t tick = placement(frame);
    const auto endRole = [&](int role) {
        enqueue(Pending{tick, uint8_t(role), 0, 0, false, false, true}, false);
    };
    if (channel == Midi::kDrumChannel) {
        for (int role = 0; role < Midi::kRoleCount; ++role) {
            if (Midi::isDrumRole(role)) {
                endRole(role);
            }
        }
    } else if (const int role = routing_.roleOfChannel(channel); role != Midi::kNoRole) {
        endRole(role);
    }
}

void LivePlayer::enqueue(const Pending& event, bool beforeSameTick) {
    if (queued_ == kQueueCapacity) {
        ++dropped_;
        return;
    }
    // Sorted by tick; events of one tick in arrival order, except a held
    // note-off moved to a stroke, which goes first as the import puts it.
    uint32_t at = queued_;
    while (at > 0 && (queue_[at - 1].tick > event.tick ||
                      (beforeSameTick && queue_[at - 1].tick == event.tick))) {
        --at;
    }
    std::memmove(&queue_[at + 1], &queue_[at], (queued_ - at) * sizeof(Pending));
    queue_[at] = event;
    ++queued_;
}

void LivePlayer::dispatchDue() {
    // The import's note bookkeeping per role, in the order the tick loop
    // handles the events: a note-on of a sounding note ends it first, and
    // a note-off of a note not sounding is dropped.
    uint32_t due = 0;
    while (due < queued_ && queue_[due].tick <= tick_) {
        const Pending& event = queue_[due++];
        Track& track = (*tracks_)[event.role];
        if (event.allOff) {
            for (uint8_t note = 0; note < 128; ++note) {
                if (held_[event.role][note]) {
                    track.noteOff(note);
                    held_[event.role][note] = false;
                }
            }
            continue;
        }
        bool& held = held_[event.role][event.note];
        if (event.ringHold) {
            (*drums_)[event.role][event.note].offHeld = false;
        }
        if (event.on) {
            if (held) {
                track.noteOff(event.note);
            }
            track.noteOn(event.note, event.velocity);
            held = true;
        } else if (held) {
            track.noteOff(event.note);
            held = false;
        }
    }
    if (due > 0) {
        std::memmove(&queue_[0], &queue_[due], (queued_ - due) * sizeof(Pending));
        queued_ -= due;
    }
}

void LivePlayer::startNextTick() {
    const uint32_t frames = samplesPerTick(currentTempo());
    dispatchDue();
    tickFrames_ = frames;
    tickPosition_ = 0;
    tickStart_ += frames;
    ++tick_;
}

void LivePlayer::render(float* left, float* right, uint32_t frames) {
    uint32_t done = 0;
    while (done < frames) {
        if (silenceLeft_ > 0) {
            const uint32_t count = std::min(silenceLeft_, frames - done);
            std::fill(left + done, left + done + count, 0.0f);
            std::fill(right + done, right + done + count, 0.0f);
            silenceLeft_ -= count;
            done += count;
            continue;
        }
        if (tickPosition_ == tickFrames_) {
            startNextTick();
        }
        // Only the frames of the tick this block takes, so that a long tick
        // costs the blocks it spans rather than the one it starts in. The
        // tracks render a tick in pieces with the very bits of the whole.
        const uint32_t count = std::min(tickFrames_ - tickPosition_, frames - done);
        renderTickFrames(*tracks_, blocks_.data(), results_.data(), tickBuffer_.get(), count);
        const float* source = tickBuffer_.get();
        for (uint32_t i = 0; i < count; ++i) {
            left[done + i] = source[kChannelsPerFrame * i];
            right[done + i] = source[kChannelsPerFrame * i + 1];
        }
        tickPosition_ += count;
        done += count;
    }
    blockStart_ += frames;
}

}  // namespace Orv::Live
