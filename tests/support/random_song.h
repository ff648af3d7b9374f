#pragma once

// Random songs with random track set-ups, and the plain frame-by-frame
// render they must match: each frame zeroed, then every track's renderFrame
// in table order, the events of a tick dispatched before its first frame.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/track.h"
#include "effects/chorus.h"
#include "effects/delay.h"
#include "effects/filter.h"
#include "effects/gain.h"
#include "effects/reverb.h"
#include "engine/sequencer.h"
#include "engine/song_stream.h"
#include "instruments/sampler.h"
#include "samples/sample_bank.h"

namespace Orv::Testing {

// One 32-bit draw (mt19937 gives 32 bits in a wider type).
inline uint32_t draw(std::mt19937& random) {
    return static_cast<uint32_t>(random());
}

// Waves of every shape a sampler meets: one-shots shorter than a tick and
// longer than many, looped cycles, zeros and extreme values.
inline std::unique_ptr<SampleBank> randomBank(std::mt19937& random) {
    auto bank = std::make_unique<SampleBank>(SampleBank::EmptyTag{});
    const uint32_t lengths[] = {3, 100, 2000, 20000, 44100};
    for (int32_t id = 0; id < 8; ++id) {
        const uint32_t length = lengths[draw(random) % std::size(lengths)];
        auto data = std::make_unique<float[]>(length);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (uint32_t i = 0; i < length; ++i) {
            data[i] = draw(random) % 50 == 0 ? 0.0f : value(random);
        }
        const float roots[] = {1.0f, 110.0f, 440.0f, 3000.0f};
        bank->addSample(id, roots[draw(random) % std::size(roots)], length, std::move(data));
    }
    return bank;
}

inline float uniformIn(std::mt19937& random, float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
}

// Settings around the song's: negative weights, factors and levels among
// them; with longDecays, feedback and echoes that ring for seconds.
inline std::unique_ptr<Effect> randomEffect(std::mt19937& random, bool longDecays) {
    switch (draw(random) % 5) {
        case 0: {
            auto filter = std::make_unique<Effects::Filter>();
            for (uint32_t weight = Effects::Filter::kLowWeight;
                 weight <= Effects::Filter::kPeakWeight; ++weight) {
                filter->setParameter(weight,
                                     draw(random) % 2 == 0 ? 0.0f : uniformIn(random, -1.0f, 1.5f));
            }
            filter->setParameter(Effects::Filter::kCutoffFraction, uniformIn(random, 0.0f, 0.6f));
            filter->setParameter(Effects::Filter::kResonance, uniformIn(random, 0.0f, 0.9f));
            filter->setParameter(Effects::Filter::kDrive, uniformIn(random, 0.0f, 1.0f));
            return filter;
        }
        case 1: {
            auto chorus = std::make_unique<Effects::Chorus>();
            chorus->setParameter(Effects::Chorus::kLineMilliseconds,
                                 uniformIn(random, 1.0f, 30.0f));
            chorus->setParameter(Effects::Chorus::kDepthMilliseconds,
                                 uniformIn(random, 0.0f, 5.0f));
            chorus->setParameter(Effects::Chorus::kRateHz, uniformIn(random, 0.0f, 8.0f));
            chorus->setParameter(Effects::Chorus::kWetWeight, uniformIn(random, 0.0f, 1.0f));
            return chorus;
        }
        case 2: {
            auto reverb = std::make_unique<Effects::Reverb>();
            reverb->setParameter(Effects::Reverb::kDryLevel, uniformIn(random, -0.5f, 1.0f));
            reverb->setParameter(Effects::Reverb::kWetLevel, uniformIn(random, -0.5f, 1.0f));
            reverb->setParameter(Effects::Reverb::kFeedback,
                                 uniformIn(random, 0.0f, longDecays ? 0.93f : 0.9f));
            reverb->setParameter(Effects::Reverb::kDamping, uniformIn(random, 0.0f, 0.5f));
            return reverb;
        }
        case 3: {
            auto gain = std::make_unique<Effects::Gain>();
            gain->setParameter(Effects::Gain::kFactor, uniformIn(random, -4.0f, 4.0f));
            return gain;
        }
        default: {
            auto delay = std::make_unique<Effects::Delay>();
            delay->setParameter(Effects::Delay::kDelaySeconds, uniformIn(random, 0.0f, 0.6f));
            delay->setParameter(Effects::Delay::kEchoLoss,
                                uniformIn(random, longDecays ? 0.15f : 0.3f, 1.2f));
            return delay;
        }
    }
}

// Gives every track but a few an instrument with random envelope, tune,
// glide and sample, a random chain of up to four effects, volume and pan.
// Volumes include 0, negative ones and tiny ones (whose products round to
// zeros of either sign in the mix); pans include both ends. longDecays gives
// releases and tails of seconds, which die away through denormals.
inline void setUpRandomTracks(TrackTable& tracks, const SampleBank& bank, std::mt19937& random,
                              bool longDecays = false) {
    for (Track& track : tracks) {
        if (draw(random) % 6 == 0) {
            continue;  // no instrument: renders nothing
        }
        auto voice =
            std::make_unique<Instruments::Sampler>(bank.findSample(int32_t(draw(random) % 8)),
                                                   draw(random) % 2 == 0);
        voice->setParameter(Instruments::Sampler::kAttackSeconds, uniformIn(random, 0.0005f, 0.2f));
        voice->setParameter(Instruments::Sampler::kDecaySeconds, uniformIn(random, 0.0005f, 0.3f));
        voice->setParameter(Instruments::Sampler::kSustainLevel,
                            draw(random) % 4 == 0 ? 0.0f : uniformIn(random, 0.0f, 1.0f));
        voice->setParameter(Instruments::Sampler::kReleaseSeconds,
                            uniformIn(random, 0.0005f, longDecays ? 3.0f : 0.3f));
        voice->setParameter(Instrument::kTuneSemitones, uniformIn(random, -12.0f, 12.0f));
        if (draw(random) % 4 == 0) {
            voice->glide = true;  // copied into the clones
            voice->setParameter(Instrument::kGlideSeconds, uniformIn(random, 0.001f, 0.1f));
        }
        track.setInstrument(std::move(voice));
        track.mono = draw(random) % 8 == 0;
        const float volumes[] = {0.0f,
                                 1e-38f,
                                 -0.7f,
                                 uniformIn(random, 0.0f, 1.5f),
                                 uniformIn(random, 0.0f, 1.5f),
                                 uniformIn(random, 0.0f, 1.5f)};
        track.setParameter(Track::kVolume, volumes[draw(random) % std::size(volumes)]);
        const float pans[] = {0.0f, 0.5f, 1.0f, uniformIn(random, 0.0f, 1.0f)};
        track.setParameter(Track::kPan, pans[draw(random) % std::size(pans)]);
        const uint32_t effectCount = draw(random) % 5;
        for (uint32_t e = 0; e < effectCount; ++e) {
            track.setEffect(draw(random) % Track::kEffectSlotCount,
                            randomEffect(random, longDecays));
        }
    }
}

// Phrases of notes on random tracks separated by silences of up to
// maxGapTicks, so that voices, tails and whole tracks fall silent and return.
inline Song randomSong(std::mt19937& random, uint32_t tempo, uint32_t lastTick,
                       uint32_t maxGapTicks = 300) {
    Song song;
    song.tempo = tempo;
    song.tracks.resize(draw(random) % 2 == 0 ? 16 : 18);  // song tracks 16 and 17 reach no track
    for (auto& events : song.tracks) {
        uint32_t tick = draw(random) % 8;
        while (tick < lastTick) {
            const uint32_t notes = draw(random) % 12;
            for (uint32_t n = 0; n < notes && tick < lastTick; ++n) {
                const uint8_t note = uint8_t(20 + draw(random) % 80);
                const uint8_t velocity = uint8_t(draw(random) % 128);
                events.push_back(NoteEvent{NoteEvent::kNoteOn, tick, note, velocity});
                tick += draw(random) % 20;
                events.push_back(
                    NoteEvent{uint8_t(draw(random) % 16 == 0 ? 7 : NoteEvent::kNoteOff), tick, note,
                              0});
                tick += draw(random) % 3;
            }
            tick += draw(random) % maxGapTicks;
        }
    }
    return song;
}

// The plain render: the sequencer's dispatch and tail, then every frame
// zeroed and every track's renderFrame in table order.
inline std::vector<float> renderFrameByFrame(TrackTable& tracks, const Song& song) {
    std::vector<uint32_t> cursors(song.tracks.size(), 0);
    const uint32_t frames = samplesPerTick(song.tempo);
    std::vector<float> out;
    uint16_t tail = kTailTicks;
    for (uint32_t tick = 0;; ++tick) {
        bool active = false;
        for (size_t t = 0; t < song.tracks.size(); ++t) {
            const auto& events = song.tracks[t];
            active = active || cursors[t] < events.size();
            while (cursors[t] < events.size() && events[cursors[t]].tick <= tick) {
                const NoteEvent& event = events[cursors[t]++];
                if (t >= tracks.size()) continue;
                if (event.type == NoteEvent::kNoteOn) tracks[t].noteOn(event.note, event.velocity);
                if (event.type == NoteEvent::kNoteOff) tracks[t].noteOff(event.note);
            }
        }
        for (uint32_t f = 0; f < frames; ++f) {
            float left = 0.0f;
            float right = 0.0f;
            for (Track& track : tracks) {
                track.renderFrame(&left, &right);
            }
            out.push_back(left);
            out.push_back(right);
        }
        if (!active && --tail == 0) {
            return out;
        }
    }
}

}  // namespace Orv::Testing
