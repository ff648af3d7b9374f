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
#include "song/song_setup.h"

namespace Orv::Live {

namespace {

// The longest tick, at the slowest tempo.
const uint32_t kMaxTickFrames = samplesPerTick(kMinTempo);

uint32_t wholeTempo(double beatsPerMinute) {
    return uint32_t(std::clamp(std::lround(beatsPerMinute), long(kMinTempo), long(kMaxTempo)));
}

}  // namespace

LivePlayer::LivePlayer()
    : builder_(builtInSetUp()),
      trackBuffers_(std::make_unique<float[]>(std::tuple_size_v<TrackTable> * kMaxTickFrames)),
      tickBuffer_(std::make_unique<float[]>(kChannelsPerFrame * std::size_t(kMaxTickFrames))),
      performer_(samplesPerTick(kMinTempo), *this, kQueueCapacity),
      queue_(std::make_unique<Midi::PerformedEvent[]>(kQueueCapacity)) {
    for (std::size_t t = 0; t < blocks_.size(); ++t) {
        blocks_[t] = trackBuffers_.get() + t * kMaxTickFrames;
    }
    restart();
}

LivePlayer::~LivePlayer() = default;

void LivePlayer::restart() {
    tracks_ = builder_.makeTracks();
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
    performer_.reset();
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
    performer_.setFramesPerTick(samplesPerTick(currentTempo()));
    performer_.message(placement(frame), bytes, size);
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
    performer_.advanceTo(tick_);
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
