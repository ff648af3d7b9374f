#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "effects/effect.h"

namespace Orv::Effects {

// One kind of effect a chain can hold, as a set-up names it.
struct EffectKind {
    std::string_view name;
    // The kind's parameter names, by index.
    std::span<const std::string_view> parameterNames;
    // A new effect of this kind, every parameter at its default.
    std::unique_ptr<Effect> (*make)();

    // The index of the parameter of that name, or nullopt.
    std::optional<uint32_t> parameterIndex(std::string_view parameterName) const;
};

// Every kind of effect, in a fixed order.
std::span<const EffectKind> effectKinds();

// The kind of that name, or null when no kind has it.
const EffectKind* findEffectKind(std::string_view name);

}  // namespace Orv::Effects
