/*
 * Builds a compile-time table of effect kinds. Each entry pairs a set-up name with its class's
 * parameter names and a factory for a new instance. Lookups by name scan the table in order and
 * return a pointer into it, which stays valid for the whole run since the table has static
 * storage.
 */
#include "effects/effect_registry.h"

#include <array>

#include "effects/chorus.h"
#include "effects/delay.h"
#include "effects/filter.h"
#include "effects/gain.h"
#include "effects/reverb.h"
#include "parameters/parameter_names.h"

namespace Orv::Effects {

namespace {

template <class Kind>
constexpr EffectKind kindOf(std::string_view name) {
    return EffectKind{.name = name,
                      .parameterNames = Kind::kParameterNames,
                      .make = [] { return std::unique_ptr<Effect>(std::make_unique<Kind>()); }};
}

// The one place that knows every effect class.
constexpr std::array kKinds = {
    kindOf<Filter>("filter"), kindOf<Chorus>("chorus"), kindOf<Reverb>("reverb"),
    kindOf<Gain>("gain"),     kindOf<Delay>("delay"),
};

}  // namespace

std::optional<uint32_t> EffectKind::parameterIndex(std::string_view parameterName) const {
    return Orv::parameterIndex(parameterNames, parameterName);
}

std::span<const EffectKind> effectKinds() {
    return kKinds;
}

// A linear scan in table order where the first equal name wins, so with a duplicate name only the
// first kind could ever be found.
const EffectKind* findEffectKind(std::string_view name) {
    for (const EffectKind& kind : kKinds) {
        if (kind.name == name) {
            return &kind;
        }
    }
    return nullptr;
}

}  // namespace Orv::Effects
