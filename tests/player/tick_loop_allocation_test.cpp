// Counts every heap allocation in this test program, to prove that rendering
// ticks allocates nothing once the sequencer is built.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "player/sequencer.h"
#include "support/probe_instrument.h"
#include "support/stream_builder.h"

namespace {
std::atomic<long> allocationCount{0};
}

// noinline keeps the compiler from pairing these with the library's own
// new and delete when it inlines them (-Wmismatched-new-delete).
__attribute__((noinline)) void* operator new(std::size_t size) {
    ++allocationCount;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace Orv {
namespace {

TEST(TickLoop, RenderingAllocatesNothing) {
    Testing::StreamBuilder stream(16, 170);
    for (int t = 0; t < 16; ++t) {
        stream.track(40);
        for (int n = 0; n < 20; ++n) stream.noteOn(5, uint8_t(40 + n), 100).noteOff(3, uint8_t(40 + n));
    }
    const Song song = decodeSong(stream.bytes);
    auto tracks = std::make_unique<TrackTable>();
    for (Track& track : *tracks) track.setInstrument(std::make_unique<Testing::ProbeInstrument>());
    Sequencer sequencer(*tracks, song);

    const long before = allocationCount.load();
    int ticks = 0;
    while (!sequencer.finished()) {
        sequencer.renderTick();
        ++ticks;
    }
    EXPECT_EQ(allocationCount.load() - before, 0);
    EXPECT_EQ(ticks, 160 + 1 + 1024);
}

}  // namespace
}  // namespace Orv
