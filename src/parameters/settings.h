#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace Orv {

// One value for one parameter of Object, named by Object's own index enum,
// Object::Parameter. Indices of another class do not convert to it, and
// neither do plain numbers, so a Filter index in a Reverb's settings does not
// compile; the numbered setParameter stays for code that means a number.
template <class Object>
struct Setting {
    typename Object::Parameter index;
    float value;
};

// The settings a fixed table gives one object, applied in the order written.
// Built only at compile time: a list longer than the class has parameters is
// a compile error. Holds its entries by value, so a table row can keep it.
template <class Object>
class Settings {
public:
    using Target = Object;

    consteval Settings() = default;
    consteval Settings(std::initializer_list<Setting<Object>> list) {
        if (list.size() > entries_.size()) {
            throw "more settings than the class has parameters";
        }
        for (const Setting<Object>& setting : list) {
            entries_[count_++] = setting;
        }
    }

    constexpr const Setting<Object>* begin() const { return entries_.data(); }
    constexpr const Setting<Object>* end() const { return entries_.data() + count_; }

private:
    std::array<Setting<Object>, Object::kParameterCount> entries_{};
    uint32_t count_ = 0;
};

// Calls setParameter once per setting, in order; each call runs the object's
// onParametersChanged.
template <class Object>
void applySettings(Object& object, const Settings<Object>& settings) {
    for (const Setting<Object>& setting : settings) {
        object.setParameter(setting.index, setting.value);
    }
}

}  // namespace Orv
