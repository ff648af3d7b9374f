#pragma once

// The one test for x86 vector code (SSE2 is the baseline of every x86
// build; AVX2 is chosen at run time). Elsewhere, the WebAssembly build among
// them, only plain code is built.
#if defined(__x86_64__) || defined(__i386__)
#define ORVALY_X86 1
#else
#define ORVALY_X86 0
#endif

// A function built for AVX2 alone, not FMA: no operation in it is fused.
#if ORVALY_X86
#define ORVALY_AVX2_TARGET __attribute__((target("avx2")))
#endif

namespace Orv {

// Whether the processor runs AVX2 code. Vector code chosen by it gives the
// baseline's bits: each lane performs the scalar IEEE operation, and no
// AVX2 path uses a fused multiply-add.
inline bool cpuHasAvx2() {
#if ORVALY_X86
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace Orv
