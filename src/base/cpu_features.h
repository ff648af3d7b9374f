#pragma once

namespace Orv {

// Whether the processor runs AVX2 code. Vector code chosen by it gives the
// baseline's bits: each lane performs the scalar IEEE operation, and no
// AVX2 path uses a fused multiply-add.
inline bool cpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Which vector code the start-up routines that have two run: the widest
// this processor has, or the baseline's. Both give the same bits; tests
// compare them.
enum class VectorCode { kWidest, kBaseline };

inline bool runsAvx2(VectorCode code) {
    return code == VectorCode::kWidest && cpuHasAvx2();
}

}  // namespace Orv
