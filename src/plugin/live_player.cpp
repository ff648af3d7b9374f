#include "plugin/live_player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/audio_format.h"
#include "engine/sequencer.h"
#include "engine/song_stream.h"
#include "midi/midi_file.h"
#include "midi/midi_time.h"
#include "midi/roles.h"
#include "song/song_setup.h"

namespace Orv::Live {

namespace {

// The longest tick, at the slowest tempo.
const uint32_t kMaxTickFrames = samplesPerTick(kMinTempo);

uint32_t wholeTempo(double beatsPerMinute) {
    return uint32_t(std::clamp(std::lround(beatsPerMinute), long(kMinTempo), long(kMaxTempo)));
}

// The set-ups a player can play: those built into the programs, by their
// names in static storage.
constexpr std::array<std::string_view, 2> kSetUpNames = {kBuiltInSetUpName, kGeneralMidiSetUpName};

}  // namespace

LivePlayer::LivePlayer(std::string_view setUpName)
    : trackBuffers_(std::make_unique<float[]>(std::tuple_size_v<TrackTable> * kMaxTickFrames)),
      tickBuffer_(std::make_unique<float[]>(kChannelsPerFrame * std::size_t(kMaxTickFrames))),
      queue_(std::make_unique<Midi::PerformedEvent[]>(kQueueCapacity)) {
    for (std::size_t t = 0; t < blocks_.size(); ++t) {
        blocks_[t] = trackBuffers_.get() + t * kMaxTickFrames;
    }
    if (!useSetUp(setUpName)) {
        throw std::invalid_argument("no built-in set-up is called \"" + std::string(setUpName) +
                                    "\"");
    }
    restart();
}

bool LivePlayer::useSetUp(std::string_view name) {
    const auto known = std::find(kSetUpNames.begin(), kSetUpNames.end(), name);
    const SetUp* setUp = findBuiltInSetUp(name);
    const Midi::MidiMap* map = Midi::findBuiltInMidiMap(name);
    if (known == kSetUpNames.end() || setUp == nullptr || map == nullptr) {
        return false;
    }
    if (name == setUpName_) {
        return true;
    }
    // Everything new is built before anything old goes, so that a failure
    // leaves the player as it was.
    auto builder = std::make_unique<EngineBuilder>(*setUp);
    auto tracks = builder->makeTracks();
    Midi::PerformanceListener& listener = *this;
    auto performer = std::make_unique<MessagePerformer>(samplesPerTick(kMinTempo), listener,
                                                        kQueueCapacity, *map);
    builder_ = std::move(builder);
    tracks_ = std::move(tracks);
    performer_ = std::move(performer);
    setUpName_ = *known;
    queued_ = 0;
    // The fresh tracks start with a tick.
    endTickHere();
    return true;
}

void LivePlayer::endTickHere() {
    // The tick being rendered ends where the tick loop is; the next has the
    // grid's length from now on, and the host's next position sets the grid
    // again.
    const uint64_t now = loopPosition();
    tickFrames_ = tickPosition_;
    tickStart_ = now;
    shortTickFrames_ = 0;
    positionOutputFrame_.reset();
    songStartFrame_.reset();
}

LivePlayer::~LivePlayer() = default;

void LivePlayer::restart() {
    tracks_ = builder_->makeTracks();
    tick_ = 0;
    tickStart_ = 0;
    tickFrames_ = 0;
    tickPosition_ = 0;
    shortTickFrames_ = 0;
    silenceLeft_ = latencyFrames();
    loopDelayFrames_ = latencyFrames();
    blockStart_ = 0;
    hostTempo_ = 0;
    positionOutputFrame_.reset();
    songStartFrame_.reset();
    queued_ = 0;
    performer_->reset();
}

void LivePlayer::setTempo(double beatsPerMinute) {
    if (std::isfinite(beatsPerMinute)) {
        tempo_ = wholeTempo(beatsPerMinute);
    }
}

uint64_t LivePlayer::gridTick(uint64_t frame) const {
    const uint64_t frames = samplesPerTick(currentTempo());
    // tick_ may be short; the ticks after it are whole from its end.
    const uint64_t first = nextTickFrames();
    const uint64_t wholeStart = tickStart_ + first;
    if (frame + first / 2 < wholeStart) {
        return tick_;
    }
    return tick_ + 1 + (frame + frames / 2 - wholeStart) / frames;
}

uint64_t LivePlayer::loopFrame(uint64_t frame) const {
    const uint64_t shifted = frame + latencyFrames();
    return shifted > loopDelayFrames_ ? shifted - loopDelayFrames_ : 0;
}

uint64_t LivePlayer::tickContaining(uint64_t frame) const {
    const uint64_t frames = samplesPerTick(currentTempo());
    const uint64_t wholeStart = tickStart_ + nextTickFrames();
    if (frame < wholeStart) {
        return tick_;
    }
    return tick_ + 1 + (frame - wholeStart) / frames;
}

void LivePlayer::setTiming(Timing timing) {
    if (timing == timing_) {
        return;
    }
    endEveryNote();
    timing_ = timing;
    endTickHere();  // the next tick has the new grid's length
}

void LivePlayer::endEveryNote() {
    const auto dispatchEnds = [this] {
        for (uint32_t i = 0; i < queued_; ++i) {
            if (queue_[i].kind != Midi::PerformedEvent::kOn) {
                dispatch(queue_[i]);
            }
        }
        queued_ = 0;
    };
    dispatchEnds();
    performer_->endEveryNote(tick_);
    dispatchEnds();
    performer_->reset();
}

void LivePlayer::transport(uint64_t outputFrame, std::optional<int64_t> songFrame, bool rolling,
                           double beatsPerMinute) {
    if (std::isfinite(beatsPerMinute) && beatsPerMinute > 0.0) {
        const uint32_t whole = wholeTempo(beatsPerMinute);
        hostTempo_ = Midi::gridTempoBpm(whole, whole);
    }
    if (!songFrame || timing_ == Timing::kLive) {
        positionOutputFrame_.reset();
        return;
    }
    const auto output = int64_t(outputFrame);
    const bool known = positionOutputFrame_.has_value();
    // Moving: the time advanced by the frames played (a frame of rounding
    // allowed for hosts that give beats), rolling or in a pre-roll.
    const bool advanced =
        known && output > *positionOutputFrame_ &&
        std::abs((*songFrame - positionSongFrame_) - (output - *positionOutputFrame_)) <= 1;
    // A stopped host that stays where it is says nothing about the ticks;
    // one that moves, starts or jumps to a new place sets them.
    const bool staysPut = known && !rolling && *songFrame == positionSongFrame_;
    if (!staysPut) {
        const int64_t frame = output - int64_t(loopDelayFrames_);
        followHostGrid(frame, *songFrame, advanced ? 1 : 0);
        // The song's first frame, where a render's effects start their
        // time; one already rendered stays behind us.
        const int64_t songStart = frame - *songFrame;
        songStartFrame_ = songStart >= int64_t(loopPosition())
                              ? std::optional<uint64_t>(uint64_t(songStart))
                              : std::nullopt;
    }
    positionOutputFrame_ = output;
    positionSongFrame_ = *songFrame;
}

void LivePlayer::followHostGrid(int64_t frame, int64_t songFrame, int64_t toleranceFrames) {
    const auto frames = int64_t(samplesPerTick(currentTempo()));
    const auto modulo = [frames](int64_t value) { return (value % frames + frames) % frames; };
    // Where the tick loop is, and the host's first tick start from there on.
    const auto now = int64_t(loopPosition());
    const int64_t hostStart = now + modulo(frame - songFrame - now);
    const int64_t error = modulo(int64_t(tickStart_) + int64_t(nextTickFrames()) - hostStart);
    if (std::min(error, frames - error) <= toleranceFrames) {
        return;
    }
    tickFrames_ = tickPosition_;
    tickStart_ = uint64_t(now);
    shortTickFrames_ = uint32_t(hostStart - now);
}

void LivePlayer::midiMessage(uint64_t frame, const uint8_t* bytes, uint32_t size) {
    performer_->setFramesPerTick(samplesPerTick(currentTempo()));
    const uint64_t at = loopFrame(frame);
    // Live, a note starts in the tick holding the frame before its time:
    // its first frame is silent (an attack starts at 0), so the key is
    // heard within the latency.
    performer_->message(timing_ == Timing::kLive ? tickContaining(at > 0 ? at - 1 : 0)
                                                 : gridTick(at),
                        bytes, size);
}

void LivePlayer::perform(const Midi::PerformedEvent& event) {
    if (queued_ == kQueueCapacity) {
        // Full: a note's end must never be lost, so a note-off takes the
        // place of the latest note-on waiting; a note-on waits nowhere.
        ++dropped_;
        if (event.kind == Midi::PerformedEvent::kOn) {
            return;
        }
        uint32_t latestOn = queued_;
        for (uint32_t i = queued_; i-- > 0;) {
            if (queue_[i].kind == Midi::PerformedEvent::kOn) {
                latestOn = i;
                break;
            }
        }
        if (latestOn == queued_) {
            dispatch(queue_[0]);  // only ends wait: the earliest goes now
            latestOn = 0;
        }
        std::memmove(&queue_[latestOn], &queue_[latestOn + 1],
                     (queued_ - latestOn - 1) * sizeof(Midi::PerformedEvent));
        --queued_;
    }
    // Sorted by tick, events of one tick in the order performed.
    uint32_t at = queued_;
    while (at > 0 && queue_[at - 1].tick > event.tick) {
        --at;
    }
    std::memmove(&queue_[at + 1], &queue_[at], (queued_ - at) * sizeof(Midi::PerformedEvent));
    queue_[at] = event;
    ++queued_;
}

void LivePlayer::dispatch(const Midi::PerformedEvent& event) {
    Track& track = (*tracks_)[std::size_t(event.role)];
    switch (event.kind) {
        case Midi::PerformedEvent::kOn: track.noteOn(event.note, event.velocity); break;
        case Midi::PerformedEvent::kOff: track.noteOff(event.note); break;
        case Midi::PerformedEvent::kSilence: track.silenceVoices(); break;
    }
}

void LivePlayer::dispatchDue() {
    // Ends that the ring or a decay held come due with the tick.
    performer_->advanceTo(tick_);
    uint32_t due = 0;
    while (due < queued_ && queue_[due].tick <= tick_) {
        dispatch(queue_[due++]);
    }
    if (due > 0) {
        std::memmove(&queue_[0], &queue_[due], (queued_ - due) * sizeof(Midi::PerformedEvent));
        queued_ -= due;
    }
}

void LivePlayer::startNextTick() {
    const uint32_t frames = nextTickFrames();
    shortTickFrames_ = 0;
    if (songStartFrame_ == tickStart_) {
        for (Track& track : *tracks_) {
            track.restartTime();
        }
        songStartFrame_.reset();
    }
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
