// Counts every heap allocation in this test program, to prove that sampler
// voices render, start and release notes without allocating.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/track.h"
#include "instruments/sampler.h"
#include "samples/sample_bank.h"

namespace {
std::atomic<long> allocationCount{0};
}

// All kept out of line: inlined next to each other, GCC takes the malloc and
// free inside them for a mismatched allocation and deallocation, and warns.
__attribute__((noinline)) void* operator new(std::size_t size) {
    ++allocationCount;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace Orv {
namespace {

TEST(SamplerRendering, AllocatesNothing) {
    SampleBank bank;
    Track looped;
    looped.setInstrument(
        std::make_unique<Instruments::Sampler>(bank.findSample(kPadSampleId), true));
    Track oneShot;
    oneShot.setInstrument(
        std::make_unique<Instruments::Sampler>(bank.findSample(kSawSampleId), false));

    const long before = allocationCount.load();
    for (int note = 40; note < 60; ++note) {
        looped.noteOn(note, 100);
        oneShot.noteOn(note, 100);
        for (int frame = 0; frame < 2000; ++frame) {
            float left = 0.0f;
            float right = 0.0f;
            looped.renderFrame(&left, &right);
            oneShot.renderFrame(&left, &right);
        }
        looped.noteOff(note);
        oneShot.noteOff(note);
    }
    EXPECT_EQ(allocationCount.load() - before, 0);
}

}  // namespace
}  // namespace Orv
