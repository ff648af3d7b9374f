/*
 * Turns routed MIDI notes and controllers into note-on, note-off and silence events for a
 * listener, one message at a time. Each note passes through stages in a fixed order. note() scales
 * velocity and applies the sustain pedal, afterPedal() moves a drum's note-off to its ring's end,
 * and afterRing() moves a note-off to the moment the role's decay makes the note silent.
 * toHolders() then counts the sources holding each role note before emitting. Delayed note-offs
 * wait in held_: advanceTo() releases those that come due, pedal-up, all-notes-off and endSource()
 * release pedal and ring holds, and finish() flushes the rest. keyHolds_ records where each source
 * key's note-on went, so the matching note-off follows the same route.
 */
#include "midi/performer.h"

#include <algorithm>
#include <cmath>

#include "base/audio_format.h"

namespace Orv::Midi {

namespace {

// A note-off of a ringing drum moved to the drum's next stroke goes before
// every message of that stroke's track at its tick, as if it came first.
constexpr int64_t kBeforeTrack = -1;

}  // namespace

// framesPerTick is clamped to at least 1, so the divisions in setFramesPerTick never divide by
// zero.
Performer::Performer(const MidiMap& midiMap, uint32_t sources, uint32_t framesPerTick,
                     bool songAsWritten, PerformanceListener& listener, uint32_t heldCapacity)
    : framesPerTick_(std::max(1u, framesPerTick)),
      songAsWritten_(songAsWritten),
      listener_(listener),
      heldCapacity_(heldCapacity),
      sources_(sources),
      keyHolds_(std::size_t(sources) * 128) {
    // Reserving the full capacity means push_back in hold() never reallocates, because hold()
    // refuses to grow held_ past heldCapacity_.
    held_.reserve(heldCapacity_);
    // A slot of -1 marks a role that is not a drum; afterPedal tests for it before calling
    // drumRing().
    drumSlots_.fill(-1);
    for (int role = 0; role < midiMap.roleCount(); ++role) {
        decaySeconds_[std::size_t(role)] = midiMap.selfEndingNoteSeconds(role);
        if (midiMap.isDrumRole(role)) {
            // The rings in frames, as ticks of one frame.
            ringFrames_[std::size_t(role)] = midiMap.ringTicks(role, 1);
            // Drum roles get slots 0, 1, 2 and so on, in role order; each slot selects a block of
            // drumRings_.
            drumSlots_[std::size_t(role)] = drumCount_++;
        }
    }
    // One DrumRing for each source, drum slot and note, laid out as drumRing() indexes it.
    drumRings_.resize(std::size_t(sources) * std::size_t(drumCount_) * 128);
    // Derives decayTicks_ and ringTicks_ from the stored seconds and frames.
    setFramesPerTick(framesPerTick_);
}

void Performer::setFramesPerTick(uint32_t framesPerTick) {
    framesPerTick_ = std::max(1u, framesPerTick);
    // Ring rounding example at 300 frames per tick: 1000 frames gives (1000 + 150) / 300 = 3
    // ticks, and 100 frames gives 0, which is raised to 1.
    for (std::size_t role = 0; role < decayTicks_.size(); ++role) {
        // Ticks from a note-on until the note is silent, and one more: a
        // note-off then finds it silent.
        const double frames = decaySeconds_[role] * kFramesPerSecond;
        // Worked example: a decay of 1000 frames at 300 frames per tick gives ceil(3.33) = 4, plus
        // one, so 5 ticks. A zero decay gives 0, which turns off the decay hold for that role.
        decayTicks_[role] = frames > 0.0 ? uint64_t(std::ceil(frames / framesPerTick_)) + 1 : 0;
        // The nearest whole tick, at least one.
        ringTicks_[role] =
            std::max<uint64_t>(1, (ringFrames_[role] + framesPerTick_ / 2) / framesPerTick_);
    }
}

void Performer::reset() {
    // Sources go back to default volume and expression with the pedal up; counts_ are left as they
    // are.
    std::fill(sources_.begin(), sources_.end(), SourceState{});
    std::fill(keyHolds_.begin(), keyHolds_.end(), KeyHold{});
    std::fill(drumRings_.begin(), drumRings_.end(), DrumRing{});
    for (auto& notes : notes_) {
        notes.fill(NoteState{});
    }
    held_.clear();
    lastTick_ = 0;
}

Performer::KeyHold& Performer::keyHold(uint32_t source, uint8_t key) {
    // Masking keeps an out-of-range key inside the source's 128 entries.
    return keyHolds_[std::size_t(source) * 128 + (key & 0x7F)];
}

Performer::DrumRing& Performer::drumRing(uint32_t source, int role, uint8_t note) {
    // Only drum roles may be passed here: a slot of -1 would become a huge index.
    const auto slot = std::size_t(drumSlots_[std::size_t(role)]);
    return drumRings_[(std::size_t(source) * std::size_t(drumCount_) + slot) * 128 + (note & 0x7F)];
}

uint8_t Performer::scaledVelocity(uint32_t source, uint8_t velocity) const {
    const SourceState& state = sources_[source];
    // With both controllers at their defaults the velocity is returned untouched, with no
    // rounding.
    if (state.volume == kDefaultVolume && state.expression == kDefaultExpression) {
        return velocity;
    }
    const double volumeGain = double(state.volume) / kDefaultVolume;
    const double expressionGain = double(state.expression) / kDefaultExpression;
    // Worked example: volume at half its default and expression at its default give a gain of 0.5
    // × 0.5 = 0.25, so velocity 100 becomes 25. The lower clamp of 1 keeps a scaled note-on from
    // turning into velocity 0.
    const long scaled =
        std::lround(velocity * volumeGain * volumeGain * expressionGain * expressionGain);
    return uint8_t(std::clamp<long>(scaled, 1, 127));
}

void Performer::advanceTo(const PerformancePosition& at) {
    // Held events due before `at`, earliest first; a pedal hold has no due
    // position and waits for its pedal.
    for (;;) {
        size_t earliest = held_.size();
        for (size_t i = 0; i < held_.size(); ++i) {
            if (held_[i].kind != HoldKind::kPedal && held_[i].due < at &&
                (earliest == held_.size() || held_[i].due < held_[earliest].due)) {
                earliest = i;
            }
        }
        if (earliest == held_.size()) {
            return;
        }
        // A hold is performed at its own due position, not at `at`, so its events carry their due
        // tick.
        release(earliest, held_[earliest].due);
    }
}

void Performer::hold(const PerformancePosition& due, const RoutedNote& routed, HoldKind kind) {
    // When held_ is full, the event moves on to its next stage at once, at the note's current
    // position.
    if (held_.size() == heldCapacity_) {
        // No room to wait: the note ends now rather than never.
        switch (kind) {
            case HoldKind::kPedal: afterPedal(routed); break;
            case HoldKind::kRing: afterRing(routed); break;
            case HoldKind::kDecay: toHolders(routed); break;
        }
        return;
    }
    // held_ keeps insertion order, not due order; advanceTo searches it for the earliest due
    // event.
    held_.push_back({due, routed, kind});
}

void Performer::release(size_t index, PerformancePosition at) {
    // The event is copied before the erase, which invalidates references into held_.
    Held taken = held_[index];
    held_.erase(held_.begin() + std::ptrdiff_t(index));
    // Later stages see the release position as the note's own.
    taken.note.at = at;
    switch (taken.kind) {
        case HoldKind::kPedal: afterPedal(taken.note); break;
        case HoldKind::kRing: afterRing(taken.note); break;
        case HoldKind::kDecay: toHolders(taken.note); break;
    }
}

void Performer::releaseIf(const auto& matches, const PerformancePosition& at) {
    // `i` does not advance after a release, because the erase shifts the next element into `i`.
    // Holds that the release appends are tested as well.
    for (size_t i = 0; i < held_.size();) {
        if (matches(held_[i])) {
            release(i, at);
        } else {
            ++i;
        }
    }
}

void Performer::note(const RoutedNote& incoming) {
    RoutedNote routed = incoming;
    lastTick_ = std::max(lastTick_, routed.at.tick);
    // A song as written drops unrouted notes and emits the rest directly through toHolders.
    if (songAsWritten_) {
        if (routed.role != kNoRole) {
            toHolders(routed);  // as it stands
        }
        return;
    }
    KeyHold& key = keyHold(routed.source, routed.key);
    if (routed.on) {
        // An unrouted note-on leaves no trace in keyHolds_, so its note-off is dropped below.
        if (routed.role == kNoRole) {
            return;
        }
        routed.velocity = scaledVelocity(routed.source, routed.velocity);
        if (routed.velocity != incoming.velocity) {
            ++counts_.velocitiesScaled;
        }
        // Struck again under the pedal: the held note-off ends the old
        // stroke first.
        PerformancePosition before = routed.at;
        // Order minus one sorts the pedal's note-off just before this note-on, at the same tick
        // and track.
        before.order -= 1;
        releaseIf(
            [&](const Held& held) {
                return held.kind == HoldKind::kPedal && held.note.source == routed.source &&
                       held.note.key == routed.key;
            },
            before);
    } else {
        // A note-off goes where the key's note-on went.
        if (key.count == 0 && key.role == kNoRole) {
            // This key never received a routed note-on. Its note-off counts as an orphan only if
            // its own route names a role. key.role stays set after the count drops to zero, so
            // later stray note-offs reach toHolders, which counts them there.
            if (routed.role != kNoRole) {
                ++counts_.orphanNoteOffs;
            }
            return;
        }
        if (key.role != kNoRole) {
            // The note-off takes the role and note its note-on went to, even if routing has
            // changed in between.
            routed.role = key.role;
            routed.note = key.note;
        }
        if (sources_[routed.source].pedalDown) {
            ++counts_.noteOffsHeldByPedal;
            // A pedal hold has no due position. It comes out only on pedal-up, a new strike of the
            // key, all notes or sound off, endSource or finish.
            hold({}, routed, HoldKind::kPedal);
            return;
        }
    }
    afterPedal(routed);
}

void Performer::afterPedal(const RoutedNote& routed) {
    // Notes that don't ring, have a negative role or belong to a non-drum role skip the ring
    // stage.
    if (!routed.rings || routed.role < 0 || drumSlots_[std::size_t(routed.role)] < 0) {
        afterRing(routed);
        return;
    }
    DrumRing& ring = drumRing(routed.source, routed.role, routed.note);
    if (routed.on) {
        // The drum's ringing note-off, if it waits, ends before this stroke.
        PerformancePosition before = routed.at;
        // kBeforeTrack (-1) sorts before any message of this track at this tick, so the old ring
        // ends before the new stroke.
        before.order = kBeforeTrack;
        releaseIf(
            [&](const Held& held) {
                return held.kind == HoldKind::kRing && held.note.source == routed.source &&
                       held.note.role == routed.role && held.note.note == routed.note;
            },
            before);
        ring.lastWasOn = true;
        ring.onTick = routed.at.tick;
        afterRing(routed);
        return;
    }
    // Only the first note-off after a note-on rings; a second note-off finds lastWasOn false and
    // passes straight on.
    const bool struck = ring.lastWasOn;
    ring.lastWasOn = false;
    if (struck) {
        // Worked example: a stroke at tick 100 with a 24-tick ring and a note-off at 110 gives
        // ringEnd 124, so the note-off is held to 124. A note-off at 130 passes on.
        const uint64_t ringEnd = ring.onTick + ringTicks_[std::size_t(routed.role)];
        if (ringEnd > routed.at.tick) {
            ++counts_.strokesHeldToRing;
            lastTick_ = std::max(lastTick_, ringEnd);
            hold({ringEnd, routed.at.track, kBeforeTrack}, routed, HoldKind::kRing);
            return;
        }
    }
    afterRing(routed);
}

void Performer::afterRing(const RoutedNote& routed) {
    const uint64_t decay = songAsWritten_ ? 0 : decayTicks_[std::size_t(routed.role)];
    if (!routed.on && decay > 0) {
        // onTick is the role note's latest note-on from any source. Example: onTick 200, decay 5,
        // note-off at 202 gives silent = 205, so the note-off is held.
        const uint64_t silent = notes_[std::size_t(routed.role)][routed.note].onTick + decay;
        if (silent > routed.at.tick) {
            ++counts_.noteOffsHeldToSilence;
            lastTick_ = std::max(lastTick_, silent);
            // The source has let go; the note ends when it is silent.
            KeyHold& key = keyHold(routed.source, routed.key);
            // The key's count drops now, since the source has let go. Setting source to UINT32_MAX
            // below stops toHolders from lowering the count again on release.
            if (key.count > 0) {
                --key.count;
            }
            RoutedNote released = routed;
            released.source = UINT32_MAX;  // its source's count is already taken down
            hold({silent, routed.at.track, kBeforeTrack}, released, HoldKind::kDecay);
            return;
        }
    }
    toHolders(routed);
}

void Performer::toHolders(const RoutedNote& routed) {
    if (songAsWritten_) {
        emit(routed.on ? PerformedEvent::kOn : PerformedEvent::kOff, routed.at.tick, routed.role,
             routed.note, routed.on ? routed.velocity : uint8_t(0));
        return;
    }
    NoteState& state = notes_[std::size_t(routed.role)][routed.note];
    if (routed.on) {
        KeyHold& key = keyHold(routed.source, routed.key);
        // The role note is already sounding for some source.
        if (state.holders > 0) {
            // A source striking a note it still holds is the file's own
            // overlap: it takes as many note-offs to end.
            if (key.count > 0) {
                ++counts_.repeatedNoteOns;
            }
            // A note that falls silent by itself is left to do so: ending
            // it while it decays would leave it sounding.
            const bool selfEnding = decayTicks_[std::size_t(routed.role)] > 0;
            // A sustaining note is ended and restarted; a decaying note only receives the new
            // note-on.
            if (!selfEnding) {
                emit(PerformedEvent::kOff, routed.at.tick, routed.role, routed.note, 0);
            }
        }
        emit(PerformedEvent::kOn, routed.at.tick, routed.role, routed.note, routed.velocity);
        // Each note-on raises both the key's count and the note's holders, so each needs its own
        // note-off.
        ++key.count;
        key.role = int8_t(routed.role);
        key.note = routed.note;
        ++state.holders;
        state.onTick = routed.at.tick;
        return;
    }
    // UINT32_MAX marks a released decay hold, whose key count has already been lowered.
    if (routed.source != UINT32_MAX) {
        KeyHold& key = keyHold(routed.source, routed.key);
        // A note-off beyond the key's note-ons is an orphan and leaves the holders unchanged.
        if (key.count == 0) {
            ++counts_.orphanNoteOffs;
            return;
        }
        --key.count;
    }
    // The note-off is emitted only when the last holder lets go; checking holders > 0 first stops
    // underflow.
    if (state.holders > 0 && --state.holders == 0) {
        emit(PerformedEvent::kOff, routed.at.tick, routed.role, routed.note, 0);
    }
}

void Performer::controller(const PerformancePosition& at, uint32_t source, uint8_t number,
                           uint8_t value, uint32_t roles) {
    SourceState& state = sources_[source];
    switch (number) {
        // Volume and expression affect only later note-ons, through scaledVelocity.
        case kVolumeController: state.volume = value; break;
        case kExpressionController: state.expression = value; break;
        case kSustainPedalController: {
            const bool down = value >= kPedalDownFrom;
            // Only a down-to-up change releases the pedal holds, at `at`; a repeated pedal-up does
            // nothing.
            if (state.pedalDown && !down) {
                state.pedalDown = false;
                releaseIf(
                    [&](const Held& held) {
                        return held.kind == HoldKind::kPedal && held.note.source == source;
                    },
                    at);
            }
            state.pedalDown = down;
            break;
        }
        case kAllSoundOffController:
        case kAllNotesOffController: {
            lastTick_ = std::max(lastTick_, at.tick);
            // Whatever the pedal holds or a drum's ring ends too, and every
            // key still down.
            state.pedalDown = false;
            // Pedal holds are released before ring holds, because a released pedal note-off can
            // become a new ring hold, which the next pass then ends.
            releaseIf(
                [&](const Held& held) {
                    return held.kind == HoldKind::kPedal && held.note.source == source;
                },
                at);
            releaseIf(
                [&](const Held& held) {
                    return held.kind == HoldKind::kRing && held.note.source == source;
                },
                at);
            for (uint8_t k = 0; k < 128; ++k) {
                KeyHold& key = keyHold(source, k);
                // Each afterRing call lowers key.count by one, in its decay step or in toHolders,
                // so this loop ends. The notes skip the pedal and ring stages.
                while (key.count > 0) {
                    RoutedNote off;
                    off.at = at;
                    off.source = source;
                    off.key = k;
                    off.role = key.role;
                    off.note = key.note;
                    afterRing(off);
                }
            }
            // Only 120 also sends a silence event for each role whose bit is set in `roles`.
            if (number == kAllSoundOffController) {
                for (int role = 0; role < kMaxRoles; ++role) {
                    if ((roles >> role) & 1u) {
                        emit(PerformedEvent::kSilence, at.tick, role, 0, 0);
                    }
                }
            }
            break;
        }
        default: break;
    }
}

void Performer::endSource(const PerformancePosition& at, uint32_t source) {
    SourceState& state = sources_[source];
    // Only the pedal is let go; keys still down stay held until finish or all-notes-off.
    if (state.pedalDown) {
        state.pedalDown = false;
        releaseIf(
            [&](const Held& held) {
                return held.kind == HoldKind::kPedal && held.note.source == source;
            },
            at);
    }
}

void Performer::finish(uint64_t endTick) {
    // The largest possible position makes every hold with a due position come due, including holds
    // created by these releases.
    advanceTo({UINT64_MAX, UINT32_MAX, INT64_MAX});
    // Pedals still down at the very end (a live stream's) let go at its end.
    while (!held_.empty()) {
        release(0, {endTick, 0, 0});
    }
    for (std::size_t k = 0; k < keyHolds_.size(); ++k) {
        // Counts the note-ons whose note-offs never arrived.
        counts_.notesHeldAtEnd += keyHolds_[k].count;
    }
    for (int role = 0; role < kMaxRoles; ++role) {
        for (int note = 0; note < 128; ++note) {
            NoteState& state = notes_[std::size_t(role)][std::size_t(note)];
            if (state.holders > 0) {
                // lastTick_ can pass endTick when a ring or decay end was held beyond it.
                emit(PerformedEvent::kOff, std::max(endTick, lastTick_), role, uint8_t(note),
                     0);
                state.holders = 0;
            }
        }
    }
}

void Performer::emit(PerformedEvent::Kind kind, uint64_t tick, int role, uint8_t note,
                     uint8_t velocity) {
    listener_.perform({kind, tick, role, note, velocity});
}

}  // namespace Orv::Midi
