#include "effects/reverb.h"

#include <algorithm>
#include <cmath>

namespace Orv::Effects {

namespace {

constexpr float kAllpassCoefficient = 0.5f;
// The eight comb outputs are averaged.
constexpr double kCombScale = 0.125;

// Each line uses its whole ring; its write index is also the slot the
// current sample reads (written frames before). What is written is kept as
// it is: every reader flushes what it reads, so tiny values are never read
// back, and a line that reads zeros for good comes to hold only zeros.
void moveOn(DelayLine<false>& line, uint32_t frames) {
    line.moveTo(int32_t((int64_t(line.index()) + frames) % line.capacity()));
}

float readFlushed(const DelayLine<false>& line) {
    return flushTiny(line.atIndex());
}

// Written in place, as the kernels write: the line counts what it holds
// only once that could be nothing but zeros.
void write(DelayLine<false>& line, float value) {
    *line.current() = value;
    line.wroteInPlace(1);
    moveOn(line, 1);
}

}  // namespace

float Reverb::Comb::process(float input) {
    const float output =
        static_cast<float>(combStep(lane, double(readFlushed(line)), double(input)));
    write(line, output);
    return output;
}

float Reverb::Allpass::process(float input) {
    double sample = input;
    const double stored = allpassStep(double(readFlushed(line)), sample, double(coefficient));
    write(line, static_cast<float>(stored));  // a float value already
    return static_cast<float>(sample);
}

void Reverb::Allpass::processRun(float* samples, uint32_t frames, AllpassRunKernel kernel) {
    // On the line in place, in at most two stretches: up to the line's end,
    // then from its start. Nothing read within the run is written in it.
    for (uint32_t done = 0; done < frames;) {
        const uint32_t run = std::min(frames - done, uint32_t(line.slotsToEnd()));
        kernel(line.current(), samples + done, run, coefficient);
        line.wroteInPlace(run);
        moveOn(line, run);
        done += run;
    }
}

// The comb-and-allpass reverberator and its line lengths in samples (its
// tunings) after Jezar's public-domain Freeverb.
Reverb::Reverb()
    : Effect(kParameterCount),
      allpasses_{Allpass(225, kAllpassCoefficient), Allpass(556, kAllpassCoefficient),
                 Allpass(441, kAllpassCoefficient), Allpass(341, kAllpassCoefficient)},
      combs_{Comb(1557), Comb(1617), Comb(1491), Comb(1422),
             Comb(1277), Comb(1356), Comb(1188), Comb(1116)},
      combKernel_(combLanesKernels().widest()),
      allpassKernel_(allpassRunKernels().widest()) {
    setParameter(kDryLevel, 1.0f);
    setParameter(kWetLevel, 0.1f);
    setParameter(kDamping, 0.2f);
    setParameter(kFeedback, 0.84f);
}

void Reverb::onParametersChanged() {
    const float feedback = values[kFeedback];
    const float damping = values[kDamping];
    for (Comb& comb : combs_) {
        comb.lane.delayedWeight = double(feedback) - double(damping);
        comb.lane.storeWeight = damping;
        comb.lane.feedback = feedback;
    }
}

float Reverb::process(float input) {
    float sum = 0.0f;
    for (Comb& comb : combs_) {
        sum = static_cast<float>(double(sum) + double(comb.process(input)));
    }
    float diffused = static_cast<float>(double(sum) * kCombScale);
    for (Allpass& allpass : allpasses_) {
        diffused = allpass.process(diffused);
    }
    const float mixed = static_cast<float>(double(diffused) * double(values[kWetLevel]) +
                                           double(values[kDryLevel]) * double(input));
    // Only the output is clipped, never the lines; a NaN passes.
    if (mixed < -1.0f) {
        return -1.0f;
    }
    if (mixed > 1.0f) {
        return 1.0f;
    }
    return mixed;
}

void Reverb::processBlock(float* samples, uint32_t frames) {
    while (frames > 0) {
        const uint32_t chunk = std::min(frames, kChunkFrames);
        processChunk(samples, chunk);
        samples += chunk;
        frames -= chunk;
    }
}

void Reverb::processChunk(float* samples, uint32_t frames) {
    // The eight combs side by side, on their lines in place, in stretches
    // that end where the first of the lines wraps.
    CombLanes<double> lanes[kCombLaneCount];
    for (int c = 0; c < kCombLaneCount; ++c) {
        lanes[c] = combs_[size_t(c)].lane;
    }
    float diffused[kChunkFrames];  // the combs' sums, then their mean through the allpasses
    for (uint32_t done = 0; done < frames;) {
        uint32_t run = frames - done;
        float* lines[kCombLaneCount];
        for (int c = 0; c < kCombLaneCount; ++c) {
            DelayLine<false>& line = combs_[size_t(c)].line;
            lines[c] = line.current();
            run = std::min(run, uint32_t(line.slotsToEnd()));
        }
        combKernel_(lines, samples + done, diffused + done, run, lanes);
        for (Comb& comb : combs_) {
            comb.line.wroteInPlace(run);
            moveOn(comb.line, run);
        }
        done += run;
    }
    for (int c = 0; c < kCombLaneCount; ++c) {
        combs_[size_t(c)].lane.store = lanes[c].store;
    }
    for (uint32_t f = 0; f < frames; ++f) {
        diffused[f] = static_cast<float>(double(diffused[f]) * kCombScale);
    }
    for (Allpass& allpass : allpasses_) {
        allpass.processRun(diffused, frames, allpassKernel_);
    }

    const double wet = values[kWetLevel];
    const double dry = values[kDryLevel];
    for (uint32_t f = 0; f < frames; ++f) {
        const float mixed =
            static_cast<float>(double(diffused[f]) * wet + dry * double(samples[f]));
        samples[f] = mixed < -1.0f ? -1.0f : mixed > 1.0f ? 1.0f : mixed;
    }
}

bool Reverb::isQuiet() const {
    // The lines last: after block work they are counted afresh, which is
    // worth doing only once the rest says quiet.
    bool quiet = std::isfinite(values[kDryLevel]) && std::isfinite(values[kWetLevel]);
    for (const Comb& comb : combs_) {
        quiet = quiet && comb.lane.store == 0.0 && std::isfinite(comb.lane.feedback) &&
                std::isfinite(comb.lane.storeWeight);
    }
    for (const Comb& comb : combs_) {
        quiet = quiet && comb.line.holdsOnlyZeros();
    }
    for (const Allpass& allpass : allpasses_) {
        quiet = quiet && allpass.line.holdsOnlyZeros();
    }
    return quiet;
}

std::optional<float> Reverb::quietOutput(float zero) {
    if (!isQuiet()) {
        return std::nullopt;
    }
    // Every line reads +0 (a slot is flushed as it is read), the combs' sum
    // starts from +0 and the allpasses pass +0 on: the diffused signal is +0
    // whatever the signs of the zeros written.
    constexpr float kDiffused = 0.0f;
    return static_cast<float>(double(kDiffused) * double(values[kWetLevel]) +
                              double(values[kDryLevel]) * double(zero));
}

void Reverb::skipQuiet(uint32_t frames) {
    for (Comb& comb : combs_) {
        moveOn(comb.line, frames);
        if (frames == 0) {
            continue;
        }
        // Reading +0, the low-pass state stays a zero, its sign a function of
        // the sign before: constant, kept or alternating, so two steps tell
        // where any number of frames leaves it.
        CombLanes<double> stepped = comb.lane;
        combStep(stepped, 0.0, 0.0);
        if (frames % 2 == 0) {
            combStep(stepped, 0.0, 0.0);
        }
        comb.lane.store = stepped.store;
    }
    for (Allpass& allpass : allpasses_) {
        moveOn(allpass.line, frames);
    }
}

}  // namespace Orv::Effects
