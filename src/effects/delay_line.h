#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

namespace Orv::Effects {

// A ring of float slots, the slot its user writes next, and how many of its
// slots hold a value other than a zero (and, where kKnowsNegativeZero, how
// many hold -0): a user knows from them whether every slot reads back as a
// zero, and of which sign. How the write index moves on, and so how much of
// the ring is in use, is the user's.
//
// store keeps the counts as it goes. Writes in place through current() are
// reported by wroteInPlace, which keeps them only while the line holds only
// +0 (from the few slots written) and otherwise leaves them to be counted
// from the whole ring when next asked for: block work pays nothing for them
// while the line is loud.
template <bool kKnowsNegativeZero>
class DelayLine {
public:
    explicit DelayLine(int32_t capacitySamples)
        : capacitySamples_(capacitySamples), slots_(new float[size_t(capacitySamples)]()) {}

    int32_t capacity() const { return capacitySamples_; }
    int32_t index() const { return index_; }
    void moveTo(int32_t slot) { index_ = slot; }

    float at(int32_t slot) const { return slots_[slot]; }
    float atIndex() const { return slots_[index_]; }
    // Overwrites the slot at the write index.
    void store(float value) {
        const float replaced = slots_[index_];
        nonZeroSlots_ += uint32_t(value != 0.0f) - uint32_t(replaced != 0.0f);
        if constexpr (kKnowsNegativeZero) {
            negativeZeroSlots_ += isNegativeZero(value) - isNegativeZero(replaced);
        }
        slots_[index_] = value;
    }

    // For work on the ring in place: the slot at the write index and how
    // many slots follow it up to the ring's end, itself included.
    float* current() { return slots_.get() + index_; }
    int32_t slotsToEnd() const { return capacitySamples_ - index_; }
    // count slots from the write index on were overwritten through current().
    void wroteInPlace(uint32_t count) {
        if (countsKnown_ && holdsOnlyPositiveZeros()) {
            // What they replaced was +0: the ring's counts are theirs.
            countRun(slots_.get() + index_, count);
        } else {
            countsKnown_ = false;
        }
    }

    bool holdsOnlyZeros() const {
        knowCounts();
        return nonZeroSlots_ == 0;
    }
    bool holdsNegativeZero() const
        requires kKnowsNegativeZero
    {
        knowCounts();
        return negativeZeroSlots_ > 0;
    }

private:
    // A comparison with 0 cannot tell the zeros apart: the sign bit does.
    static uint32_t isNegativeZero(float value) {
        return uint32_t(value == 0.0f && std::signbit(value));
    }

    bool holdsOnlyPositiveZeros() const {
        return nonZeroSlots_ == 0 && negativeZeroSlots_ == 0;
    }

    void knowCounts() const {
        if (!countsKnown_) {
            countRun(slots_.get(), uint32_t(capacitySamples_));
            countsKnown_ = true;
        }
    }

    // Sets the counts to those of count slots from first on. One pass
    // without branches, which the compiler makes vector code.
    void countRun(const float* first, uint32_t count) const {
        uint32_t nonZero = 0;
        uint32_t negativeZero = 0;
        for (uint32_t i = 0; i < count; ++i) {
            nonZero += uint32_t(first[i] != 0.0f);
            if constexpr (kKnowsNegativeZero) {
                negativeZero += isNegativeZero(first[i]);
            }
        }
        nonZeroSlots_ = nonZero;
        negativeZeroSlots_ = negativeZero;
    }

    int32_t capacitySamples_;
    int32_t index_ = 0;  // slot the user writes next
    std::unique_ptr<float[]> slots_;
    // The counts, over the whole ring, are a cache of what the slots hold:
    // while unknown, store goes on adding to them, to no effect, and they
    // are counted afresh when next asked for.
    mutable bool countsKnown_ = true;
    mutable uint32_t nonZeroSlots_ = 0;       // slots holding a value other than +0 and -0
    mutable uint32_t negativeZeroSlots_ = 0;  // slots holding -0; always 0 unless kKnowsNegativeZero
};

}  // namespace Orv::Effects
