/*
 * Checks the name-to-effect registry against the five effect classes. Each name must produce an
 * object of the matching dynamic type with the same starting values as one built directly, and its
 * parameter names must be distinct and map back to their own indices. Any other spelling,
 * including a different case or a trailing space, finds nothing.
 */
#include "effects/effect_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "effects/chorus.h"
#include "effects/delay.h"
#include "effects/filter.h"
#include "effects/gain.h"
#include "effects/reverb.h"

namespace Orv::Effects {
namespace {

struct KindCase {
    const char* name;
    const std::type_info& type;
    std::unique_ptr<Effect> (*construct)();
};

template <class Kind>
std::unique_ptr<Effect> construct() {
    return std::make_unique<Kind>();
}

TEST(EffectRegistry, EveryNameMakesItsClassWithItsDefaultsAndNamesEveryParameter) {
    const KindCase cases[] = {
        {"filter", typeid(Filter), construct<Filter>}, {"chorus", typeid(Chorus), construct<Chorus>},
        {"reverb", typeid(Reverb), construct<Reverb>}, {"gain", typeid(Gain), construct<Gain>},
        {"delay", typeid(Delay), construct<Delay>},
    };
    // Equal counts mean the registry holds no kind beyond the five listed.
    ASSERT_EQ(effectKinds().size(), std::size(cases));
    for (const KindCase& c : cases) {
        const EffectKind* kind = findEffectKind(c.name);
        ASSERT_NE(kind, nullptr) << c.name;
        const std::unique_ptr<Effect> made = kind->make();
        const Effect& effect = *made;
        // typeid on a reference to a polymorphic type yields the dynamic class, not Effect.
        EXPECT_EQ(typeid(effect), c.type) << c.name;
        const std::unique_ptr<Effect> direct = c.construct();
        ASSERT_EQ(kind->parameterNames.size(), effect.parameterCount()) << c.name;
        std::set<std::string> seen;
        for (uint32_t i = 0; i < effect.parameterCount(); ++i) {
            const std::string name(kind->parameterNames[i]);
            EXPECT_TRUE(seen.insert(name).second) << c.name << " names two parameters " << name;
            EXPECT_EQ(kind->parameterIndex(name), i) << c.name << " " << name;
            EXPECT_EQ(effect.values[i], direct->values[i]) << c.name << " " << name;
        }
        // A name that no effect has gives an empty index rather than a default.
        EXPECT_EQ(kind->parameterIndex("volume"), std::nullopt) << c.name;
    }
}

TEST(EffectRegistry, NamesAreExactAndCaseMatters) {
    for (const char* name : {"", "Filter", "filter ", "flanger", "reverbs"}) {
        EXPECT_EQ(findEffectKind(name), nullptr) << '"' << name << '"';
    }
    EXPECT_EQ(findEffectKind("reverb")->parameterIndex("Feedback"), std::nullopt);
}

}  // namespace
}  // namespace Orv::Effects
