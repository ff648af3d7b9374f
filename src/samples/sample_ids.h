#pragma once

#include <cstdint>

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
};

}  // namespace Orv
