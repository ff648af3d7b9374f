#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Orv {

// The keys of the sample bank: the waves it generates at construction and
// the four decoded recordings.
enum : int32_t {
    kSineSampleId = 10,
    kSawSampleId = 11,
    kTriangleSampleId = 12,
    kSquareSampleId = 13,
    kPulseSampleId = 14,
    kPadSampleId = 15,
    kNoiseSampleId = 16,

    kKickRecordingId = 100,
    kSnareRecordingId = 101,
    kHatRecordingId = 102,
    kCrashRecordingId = 103,

    // Waves a set-up brings from files of its own take ids from here on.
    kFirstSetUpSampleId = 1000,
};

// A bank sample as a set-up names it.
struct NamedSample {
    std::string_view name;
    int32_t id;
    // How a sampler plays it unless told otherwise: the one-cycle waves and
    // the pad repeat, the recordings play once per note.
    bool loops;
};

inline constexpr std::array<NamedSample, 11> kNamedSamples{{
    {"sine", kSineSampleId, true},
    {"saw", kSawSampleId, true},
    {"triangle", kTriangleSampleId, true},
    {"square", kSquareSampleId, true},
    {"pulse", kPulseSampleId, true},
    {"noise", kNoiseSampleId, true},
    {"pad", kPadSampleId, true},
    {"kick", kKickRecordingId, false},
    {"snare", kSnareRecordingId, false},
    {"hat", kHatRecordingId, false},
    {"crash", kCrashRecordingId, false},
}};

}  // namespace Orv
