#include "effects/reverb.h"

#include <algorithm>
#include <cmath>

namespace Orv::Effects {

namespace {

constexpr float kAllpassCoefficient = 0.5f;
// The eight comb outputs are averaged.
constexpr double kCombScale = 0.125;

bool flushesToZero(float value) {
    return std::fabs(value) < kFlushThreshold;  // false for a NaN
}

int32_t addCapped(int32_t count, uint32_t more, int32_t cap) {
    return int64_t(count) + more >= cap ? cap : count + int32_t(more);
}

}  // namespace

Reverb::Line::Line(int32_t lengthSamples)
    : length_(lengthSamples), zeroWrites_(lengthSamples), samples_(new float[lengthSamples]()) {}

void Reverb::Line::noteWrite(float value) {
    zeroWrites_ = flushesToZero(value) ? addCapped(zeroWrites_, 1, length_) : 0;
}

void Reverb::Line::moveOn(uint32_t frames) {
    index_ = int32_t((int64_t(index_) + frames) % length_);
    // Flushing the slot the next sample reads keeps tiny values from ever
    // being read back.
    samples_[index_] = flushTiny(samples_[index_]);
}

void Reverb::Line::write(float value) {
    samples_[index_] = value;
    noteWrite(value);
    moveOn(1);
}

void Reverb::Line::readRun(float* out, int stride, uint32_t frames) const {
    // Each slot is flushed as it is read, as the write before its read would
    // have flushed it.
    int32_t slot = index_;
    for (uint32_t f = 0; f < frames; ++f) {
        out[stride * int32_t(f)] = flushTiny(samples_[slot]);
        if (++slot == length_) {
            slot = 0;
        }
    }
}

void Reverb::Line::writeRun(const float* in, int stride, uint32_t frames) {
    int32_t slot = index_;
    int32_t lastNonZero = -1;  // frame of the latest write that does not flush to 0
    for (uint32_t f = 0; f < frames; ++f) {
        const float value = in[stride * int32_t(f)];
        samples_[slot] = value;
        if (!flushesToZero(value)) {
            lastNonZero = int32_t(f);
        }
        if (++slot == length_) {
            slot = 0;
        }
    }
    zeroWrites_ = lastNonZero < 0 ? addCapped(zeroWrites_, frames, length_) : int32_t(frames) - 1 - lastNonZero;
    moveOn(frames);
}

void Reverb::Line::skip(uint32_t frames) {
    zeroWrites_ = addCapped(zeroWrites_, frames, length_);
    moveOn(frames);
}

float Reverb::Comb::process(float input) {
    const float delayed = line.read();
    // The delayed sample's weight is feedback - damping (not 1 - damping),
    // taken exactly in double.
    const float filtered = static_cast<float>((double(feedback) - double(damping)) * double(delayed) +
                                              double(store) * double(damping));
    const float output = static_cast<float>(double(input) + double(filtered) * double(feedback));
    store = filtered;
    line.write(output);
    return output;
}

float Reverb::Allpass::process(float input) {
    const float delayed = line.read();
    const float stored = static_cast<float>(double(input) + double(delayed) * double(coefficient));
    const float output = static_cast<float>(double(delayed) - double(coefficient) * double(stored));
    line.write(stored);
    return output;
}

void Reverb::Allpass::processRun(float* samples, uint32_t frames) {
    float delayed[kChunkFrames];
    float stored[kChunkFrames];
    line.readRun(delayed, 1, frames);
    const double c = coefficient;
    for (uint32_t f = 0; f < frames; ++f) {
        stored[f] = static_cast<float>(double(samples[f]) + double(delayed[f]) * c);
        samples[f] = static_cast<float>(double(delayed[f]) - c * double(stored[f]));
    }
    line.writeRun(stored, 1, frames);
}

// Line lengths in samples.
Reverb::Reverb()
    : Effect(kParameterCount, Kind::kReverb),
      allpasses_{Allpass(225, kAllpassCoefficient), Allpass(556, kAllpassCoefficient),
                 Allpass(441, kAllpassCoefficient), Allpass(341, kAllpassCoefficient)},
      combs_{Comb(1557), Comb(1617), Comb(1491), Comb(1422),
             Comb(1277), Comb(1356), Comb(1188), Comb(1116)},
      combKernel_(widestCombLanesKernel()),
      combDelayed_(new float[kCombLaneCount * kChunkFrames]()),
      combOutput_(new float[kCombLaneCount * kChunkFrames]()) {
    setParameter(kDryLevel, 1.0f);
    setParameter(kWetLevel, 0.1f);
    setParameter(kDamping, 0.2f);
    setParameter(kFeedback, 0.84f);
}

void Reverb::onParametersChanged() {
    for (Comb& comb : combs_) {
        comb.feedback = values[kFeedback];
    }
    for (Comb& comb : combs_) {
        comb.damping = values[kDamping];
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
    // The combs, lane by lane: their delayed samples all come from before the
    // chunk, so they are gathered first and the outputs written back after.
    CombLanes lanes;
    for (int c = 0; c < kCombLaneCount; ++c) {
        const Comb& comb = combs_[size_t(c)];
        comb.line.readRun(combDelayed_.get() + c, kCombLaneCount, frames);
        lanes.store[c] = comb.store;
        lanes.delayedWeight[c] = double(comb.feedback) - double(comb.damping);
        lanes.storeWeight[c] = comb.damping;
        lanes.feedback[c] = comb.feedback;
    }
    combKernel_(combDelayed_.get(), samples, combOutput_.get(), frames, lanes);
    for (int c = 0; c < kCombLaneCount; ++c) {
        Comb& comb = combs_[size_t(c)];
        comb.line.writeRun(combOutput_.get() + c, kCombLaneCount, frames);
        comb.store = static_cast<float>(lanes.store[c]);  // a float value already
    }

    // The combs' sum in comb order, from 0; a float sum of two floats is the
    // double sum rounded.
    float diffused[kChunkFrames];
    for (uint32_t f = 0; f < frames; ++f) {
        const float* outputs = combOutput_.get() + kCombLaneCount * f;
        float sum = 0.0f;
        for (int c = 0; c < kCombLaneCount; ++c) {
            sum += outputs[c];
        }
        diffused[f] = static_cast<float>(double(sum) * kCombScale);
    }
    for (Allpass& allpass : allpasses_) {
        allpass.processRun(diffused, frames);
    }

    const double wet = values[kWetLevel];
    const double dry = values[kDryLevel];
    for (uint32_t f = 0; f < frames; ++f) {
        const float mixed = static_cast<float>(double(diffused[f]) * wet + dry * double(samples[f]));
        samples[f] = mixed < -1.0f ? -1.0f : mixed > 1.0f ? 1.0f : mixed;
    }
}

bool Reverb::isQuiet() const {
    bool quiet = std::isfinite(values[kDryLevel]) && std::isfinite(values[kWetLevel]);
    for (const Comb& comb : combs_) {
        quiet = quiet && comb.line.readsZeros() && comb.store == 0.0f && std::isfinite(comb.feedback) &&
                std::isfinite(comb.damping);
    }
    for (const Allpass& allpass : allpasses_) {
        quiet = quiet && allpass.line.readsZeros();
    }
    return quiet;
}

void Reverb::skipQuiet(uint32_t frames) {
    for (Comb& comb : combs_) {
        comb.line.skip(frames);
    }
    for (Allpass& allpass : allpasses_) {
        allpass.line.skip(frames);
    }
}

}  // namespace Orv::Effects
