#include "engine/sequencer.h"

namespace Orv {

uint32_t samplesPerTick(uint32_t tempo) {
    return kFramesPerSecond * 60 / (tempo * kTicksPerBeat);
}

Sequencer::Sequencer(TrackTable& tracks, const Song& song)
    : tracks_(tracks),
      song_(song),
      cursors_(song.tracks.size(), 0),
      samplesPerTick_(Orv::samplesPerTick(song.tempo)) {
    tickBuffer_ = std::make_unique<float[]>(2 * std::size_t(samplesPerTick_));
}

void Sequencer::dispatch() {
    active_ = false;
    for (std::size_t t = 0; t < song_.tracks.size(); ++t) {
        const std::vector<NoteEvent>& events = song_.tracks[t];
        uint32_t& cursor = cursors_[t];
        if (cursor < events.size()) {
            active_ = true;
        }
        while (cursor < events.size() && events[cursor].tick <= tick_) {
            const NoteEvent& event = events[cursor++];
            if (t >= tracks_.size()) {
                continue;
            }
            if (event.type == NoteEvent::kNoteOn) {
                tracks_[t].noteOn(event.note, event.velocity);
            } else if (event.type == NoteEvent::kNoteOff) {
                tracks_[t].noteOff(event.note);
            }
        }
    }
}

std::span<const float> Sequencer::renderTick() {
    // The tick does not change within a tick, so a dispatch ahead of any later
    // frame would find nothing due and leave `active_` as it is: one dispatch
    // ahead of the first frame does the same work.
    dispatch();
    float* frame = tickBuffer_.get();
    for (uint32_t f = 0; f < samplesPerTick_; ++f, frame += 2) {
        float left = 0.0f;
        float right = 0.0f;
        for (Track& track : tracks_) {
            track.renderFrame(&left, &right);
        }
        frame[0] = left;
        frame[1] = right;
    }
    ++tick_;
    // While events remain the tail waits; from the first tick that starts
    // with none left, each rendered tick uses up one tail tick.
    if (!active_) {
        --tail_;
    }
    return {tickBuffer_.get(), 2 * std::size_t(samplesPerTick_)};
}

}  // namespace Orv
