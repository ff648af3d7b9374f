/*
 * Keeps a sound object's numbered parameters: an owner allocates zero-filled base, offset and
 * effective arrays, while a sharing object only points at its owner's effective values.
 */
#include "parameters/parametrable.h"

namespace Orv {

Parametrable::Parametrable(uint32_t parameterCount)
    : values(nullptr),
      ownedValues_(new float[parameterCount]()),
      baseValues_(new float[parameterCount]()),
      offsets_(new float[parameterCount]()),
      parameterCount_(parameterCount),
      shared_(false) {
    values = ownedValues_.get();
}

Parametrable::Parametrable(const Parametrable& owner, SharedTag)
    : values(owner.values), parameterCount_(owner.parameterCount_), shared_(true) {}

Parametrable::~Parametrable() = default;

void Parametrable::setParameter(uint32_t index, float value) {
    if (index >= parameterCount_ || shared_) {
        return;
    }
    baseValues_[index] = value;
    // Every effective value is recomputed, not just the one changed, and then the derived class
    // rebuilds once.
    for (uint32_t i = 0; i < parameterCount_; ++i) {
        ownedValues_[i] = static_cast<float>(double(baseValues_[i]) + double(offsets_[i]));
    }
    onParametersChanged();
}

}  // namespace Orv
