#pragma once

// Replaces the global operator new and delete of the test program that
// includes this header (include it from exactly one file of a program), so
// that a test can prove a stretch of code allocates nothing.

#include <atomic>
#include <cstdlib>
#include <new>

namespace Orv::Testing {
inline std::atomic<long> allocationCount{0};
}

// All kept out of line: inlined next to each other, GCC takes the malloc and
// free inside them for a mismatched allocation and deallocation, and warns.
__attribute__((noinline)) void* operator new(std::size_t size) {
    ++Orv::Testing::allocationCount;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
// The array and nothrow forms too: under AddressSanitizer its own versions
// would otherwise take them, uncounted, and a block from one of them freed
// by the operator delete above is a mismatch it reports.
__attribute__((noinline)) void* operator new[](std::size_t size) {
    ++Orv::Testing::allocationCount;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++Orv::Testing::allocationCount;
    return std::malloc(size == 0 ? 1 : size);
}
__attribute__((noinline)) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    ++Orv::Testing::allocationCount;
    return std::malloc(size == 0 ? 1 : size);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
