#pragma once

// Lane types: one double, or a vector register of them, and the few
// operations the sound's steps need. Each operation performs in every lane
// exactly the scalar IEEE double operation, or the same rounding to float,
// so a step written once as a template over the lane type gives the same
// bits at every width. Nothing is fused: -ffp-contract=off, and no FMA
// target anywhere.
//
//   double  one lane, every build
//   Pair    two lanes of an SSE2 register (x86, the baseline of every build)
//   Quad    four lanes of an AVX2 register (x86, where the processor has
//           AVX2): used only in code inlined into a function built for AVX2,
//           as the kernels of a KernelList are
//
// Steps add, subtract and multiply lanes with the built-in operators and
// take constants through broadcast. Values the sound keeps as floats are
// held as doubles with float values (roundToFloat), which convert exactly.
//
// Every function over lanes, here and in the steps, is inlined where it is
// used (ORVALY_LANES_INLINE): a Quad operation thus only ever runs inside an
// AVX2 kernel. It takes its lanes by const reference (the step's state by
// reference): GCC notes at each 32-byte vector passed by value, without
// AVX, that its calling convention once changed.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/cpu_features.h"

#if ORVALY_X86
#include <immintrin.h>
#endif

#define ORVALY_LANES_INLINE __attribute__((always_inline)) inline

// GCC and Clang warn at each function that returns a Quad outside AVX2
// code, and at each call of one there, that the calling convention for it
// differs from AVX2 code's. No Quad is passed by either convention, as each
// such function is inlined; the warnings, some of which come at the end of
// the file that includes this one, are turned off for it.
#if ORVALY_X86
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace Orv::Lanes {

#if ORVALY_X86
using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));
#endif

// How many values a lane type holds side by side.
template <typename V>
inline constexpr int kWidth = int(sizeof(V) / sizeof(double));

// Recursive state below this magnitude is replaced by 0, so that decaying
// tails end in true silence instead of running on as denormals. Strict test:
// a magnitude of exactly the threshold stays, and so does a NaN.
inline constexpr float kFlushThreshold = 0.00001f;

ORVALY_LANES_INLINE float flushTiny(float value) {
    return std::fabs(value) < kFlushThreshold ? 0.0f : value;
}

#if ORVALY_X86
namespace Detail {
using Float4 = float __attribute__((vector_size(16)));
using QuadBits = int64_t __attribute__((vector_size(32)));

// Float to double lane by lane, which GCC builds as one conversion where
// __builtin_convertvector would take two halves.
ORVALY_LANES_INLINE Quad widen(const Float4& floats) {
    return Quad{double(floats[0]), double(floats[1]), double(floats[2]), double(floats[3])};
}
}  // namespace Detail
#endif

template <typename V>
ORVALY_LANES_INLINE V broadcast(double value) {
    if constexpr (std::is_same_v<V, double>) {
        return value;
#if ORVALY_X86
    } else if constexpr (std::is_same_v<V, Pair>) {
        return Pair{value, value};
    } else {
        static_assert(std::is_same_v<V, Quad>);
        return Quad{value, value, value, value};
#endif
    }
}

// Every lane rounded to float and back to double.
ORVALY_LANES_INLINE double roundToFloat(double value) {
    return double(static_cast<float>(value));
}

// flushTiny on every lane.
ORVALY_LANES_INLINE double flushTiny(double value) {
    return std::fabs(value) < double(kFlushThreshold) ? 0.0 : value;
}

#if ORVALY_X86
ORVALY_LANES_INLINE Pair roundToFloat(Pair value) {
    return _mm_cvtps_pd(_mm_cvtpd_ps(value));
}

ORVALY_LANES_INLINE Quad roundToFloat(const Quad& value) {
    return Detail::widen(__builtin_convertvector(value, Detail::Float4));
}

// A lane whose magnitude is below the threshold becomes +0; a NaN, failing
// the comparison, stays.
ORVALY_LANES_INLINE Pair flushTiny(Pair value) {
    const Pair magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), value);
    return _mm_andnot_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(double(kFlushThreshold))), value);
}

ORVALY_LANES_INLINE Quad flushTiny(const Quad& value) {
    using Bits = Detail::QuadBits;
    const Bits bits = (Bits)value;
    const Quad magnitude = (Quad)(bits & ~(Bits)broadcast<Quad>(-0.0));
    const Bits tiny = (Bits)(magnitude < broadcast<Quad>(double(kFlushThreshold)));
    return (Quad)(bits & ~tiny);
}
#endif

// kWidth<V> consecutive floats, one a lane.
template <typename V>
ORVALY_LANES_INLINE V loadFloats(const float* values) {
    if constexpr (std::is_same_v<V, double>) {
        return double(values[0]);
#if ORVALY_X86
    } else if constexpr (std::is_same_v<V, Pair>) {
        return _mm_cvtps_pd(
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values))));
    } else {
        static_assert(std::is_same_v<V, Quad>);
        Detail::Float4 floats;
        std::memcpy(&floats, values, sizeof floats);
        return Detail::widen(floats);
#endif
    }
}

// Lane i from lanes[i][index]: the same slot of kWidth<V> separate runs.
template <typename V>
ORVALY_LANES_INLINE V gatherFloats(const float* const* lanes, uint32_t index) {
    if constexpr (std::is_same_v<V, double>) {
        return double(lanes[0][index]);
#if ORVALY_X86
    } else if constexpr (std::is_same_v<V, Pair>) {
        return Pair{double(lanes[0][index]), double(lanes[1][index])};
    } else {
        static_assert(std::is_same_v<V, Quad>);
        return Detail::widen(
            Detail::Float4{lanes[0][index], lanes[1][index], lanes[2][index], lanes[3][index]});
#endif
    }
}

// The lanes rounded to float, to kWidth<V> consecutive floats.
ORVALY_LANES_INLINE void storeFloats(float* values, double lanes) {
    values[0] = static_cast<float>(lanes);
}

#if ORVALY_X86
ORVALY_LANES_INLINE void storeFloats(float* values, Pair lanes) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(values), _mm_castps_si128(_mm_cvtpd_ps(lanes)));
}

ORVALY_LANES_INLINE void storeFloats(float* values, const Quad& lanes) {
    const Detail::Float4 floats = __builtin_convertvector(lanes, Detail::Float4);
    std::memcpy(values, &floats, sizeof floats);
}
#endif

// The lanes rounded to float, lane i to lanes[i][index].
template <typename V>
ORVALY_LANES_INLINE void scatterFloats(float* const* lanes, uint32_t index, const V& values) {
    alignas(16) float floats[kWidth<V>];
    storeFloats(floats, values);
    for (int lane = 0; lane < kWidth<V>; ++lane) {
        lanes[lane][index] = floats[lane];
    }
}

// kWidth<V> consecutive doubles, one a lane.
template <typename V>
ORVALY_LANES_INLINE V loadDoubles(const double* values) {
    V lanes;
    std::memcpy(&lanes, values, sizeof lanes);
    return lanes;
}

template <typename V>
ORVALY_LANES_INLINE void storeDoubles(double* values, const V& lanes) {
    std::memcpy(values, &lanes, sizeof lanes);
}

// Structs whose members are all lane values, turned from one a lane
// (Fields<double>) into groups of kWidth<V> lanes (Fields<V>): groups[g]
// takes lane i from each[g * kWidth<V> + i]. splitLanes turns them back.
template <typename V, template <typename> class Fields, size_t kGroups>
ORVALY_LANES_INLINE void joinLanes(const Fields<double>* each, Fields<V> (&groups)[kGroups]) {
    constexpr int kMembers = int(sizeof(Fields<double>) / sizeof(double));
    static_assert(sizeof(Fields<V>) == kMembers * sizeof(V), "only lane values");
    for (size_t g = 0; g < kGroups; ++g) {
        alignas(32) double members[kMembers][kWidth<V>];
        for (int lane = 0; lane < kWidth<V>; ++lane) {
            double one[kMembers];
            std::memcpy(one, &each[g * kWidth<V> + size_t(lane)], sizeof one);
            for (int m = 0; m < kMembers; ++m) {
                members[m][lane] = one[m];
            }
        }
        std::memcpy(&groups[g], members, sizeof members);
    }
}

template <typename V, template <typename> class Fields, size_t kGroups>
ORVALY_LANES_INLINE void splitLanes(const Fields<V> (&groups)[kGroups], Fields<double>* each) {
    constexpr int kMembers = int(sizeof(Fields<double>) / sizeof(double));
    for (size_t g = 0; g < kGroups; ++g) {
        alignas(32) double members[kMembers][kWidth<V>];
        std::memcpy(members, &groups[g], sizeof members);
        for (int lane = 0; lane < kWidth<V>; ++lane) {
            double one[kMembers];
            for (int m = 0; m < kMembers; ++m) {
                one[m] = members[m][lane];
            }
            std::memcpy(&each[g * kWidth<V> + size_t(lane)], one, sizeof one);
        }
    }
}

// The kernels of one template over the lane type, Body<V>::run, for every
// lane type this build and processor run, widest first. The last, on
// doubles, is the one every build has; tests compare the others with it.
// Body<V>::run is to be declared ORVALY_LANES_INLINE, so that it is built
// into each kernel for that kernel's target.
template <typename Kernel>
class KernelList;

template <typename... Args>
class KernelList<void (*)(Args...)> {
public:
    using Kernel = void (*)(Args...);

    // Pairs first where a step's latency, not its width, bounds it: two
    // independent pair chains can outrun one chain of quads, whose float
    // roundings cross the register's halves.
    enum class Order { kWidestFirst, kPairsFirst };

    template <template <typename> class Body>
    static KernelList of(Order order = Order::kWidestFirst) {
        KernelList list;
#if ORVALY_X86
        if (order == Order::kPairsFirst) {
            list.add(&onPairs<Body>);
        }
        if (cpuHasAvx2()) {
            list.add(&onQuads<Body>);
        }
        if (order == Order::kWidestFirst) {
            list.add(&onPairs<Body>);
        }
#else
        static_cast<void>(order);
#endif
        list.add(&onDoubles<Body>);
        return list;
    }

    int count() const {
        return count_;
    }
    Kernel operator[](int index) const {
        return kernels_[index];
    }
    Kernel widest() const {
        return kernels_[0];
    }

private:
#if ORVALY_X86
    template <template <typename> class Body>
    ORVALY_AVX2_TARGET static void onQuads(Args... args) {
        Body<Quad>::run(args...);
    }
    template <template <typename> class Body>
    static void onPairs(Args... args) {
        Body<Pair>::run(args...);
    }
#endif
    template <template <typename> class Body>
    static void onDoubles(Args... args) {
        Body<double>::run(args...);
    }

    void add(Kernel kernel) {
        kernels_[count_++] = kernel;
    }

    Kernel kernels_[3] = {};
    int count_ = 0;
};

}  // namespace Orv::Lanes
