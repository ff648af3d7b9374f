#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Orv {

// A class's parameters as a set-up names them, by index (Sampler and each
// effect hold theirs as kParameterNames).

// The index of the parameter called `name`, or nullopt.
inline std::optional<uint32_t> parameterIndex(std::span<const std::string_view> names,
                                              std::string_view name) {
    for (uint32_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    return std::nullopt;
}

// "a, b, c": the names for a message that lists what may be written.
inline std::string listedNames(std::span<const std::string_view> names) {
    std::string list;
    for (std::string_view name : names) {
        list += list.empty() ? "" : ", ";
        list += name;
    }
    return list;
}

}  // namespace Orv
