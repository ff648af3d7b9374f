#pragma once

#include <cstdint>
#include <memory>

namespace Orv {

// Base of every sound object: a fixed set of numbered float parameters.
//
// Processing code reads the effective values straight from `values`; each
// accepted setParameter recomputes all of them and calls onParametersChanged
// once, where a derived class rebuilds whatever it derives (coefficients,
// line lengths). A sharing object (a voice clone) reads its owner's `values`,
// so one change on the owner reaches every clone at once.
class Parametrable {
public:
    struct SharedTag {};

    explicit Parametrable(uint32_t parameterCount);
    virtual ~Parametrable();

    Parametrable(const Parametrable&) = delete;
    Parametrable& operator=(const Parametrable&) = delete;

    virtual void onParametersChanged() {}

    // Ignored when index is out of range, and on a sharing object, which has
    // no base values of its own.
    void setParameter(uint32_t index, float value);

    uint32_t parameterCount() const { return parameterCount_; }
    bool isShared() const { return shared_; }

    // Effective values: baseValues[i] + offsets[i], rounded to float.
    const float* values;

protected:
    Parametrable(const Parametrable& owner, SharedTag);

private:
    std::unique_ptr<float[]> ownedValues_;
    std::unique_ptr<float[]> baseValues_;
    // Per-parameter offsets added on recompute; all 0, nothing changes them.
    std::unique_ptr<float[]> offsets_;
    uint32_t parameterCount_;
    bool shared_;
};

}  // namespace Orv
