#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

namespace Orv {

// A time as the programs' messages write it: whole minutes, however many,
// two digits of seconds and a decimal fraction ("1:15.5", "60:00.000").
// Held in a fixed-size array, so that a line drawn while rendering
// allocates nothing.
struct MinutesSecondsText {
    std::array<char, 40> text{};
    const char* c_str() const { return text.data(); }
};

// `count` is the time in units of a tenth of a second for one decimal, of a
// millisecond for three (1 to 9 decimals); the caller rounds to that unit as
// its message needs.
inline MinutesSecondsText formatMinutesSeconds(uint64_t count, unsigned decimals) {
    uint64_t countPerSecond = 1;
    for (unsigned i = 0; i < decimals; ++i) {
        countPerSecond *= 10;
    }
    const uint64_t seconds = count / countPerSecond;
    MinutesSecondsText out;
    std::snprintf(out.text.data(), out.text.size(), "%llu:%02u.%0*u",
                  static_cast<unsigned long long>(seconds / 60), unsigned(seconds % 60),
                  int(decimals), unsigned(count % countPerSecond));
    return out;
}

}  // namespace Orv
