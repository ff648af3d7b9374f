#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/audio_format.h"

namespace Orv {

// The device's 600-second stereo buffer of 32-bit floats, interleaved left,
// right. The rendering thread appends blocks; the device thread plays from
// the start. writtenFloats is published with release ordering after each
// block is copied in, and the device side reads it with acquire ordering, so
// it only ever reads floats that are completely written and never written
// again: the two threads share no sample that either is still changing.
class PlaybackBuffer {
public:
    static constexpr uint32_t kCapacitySeconds = 600;
    static constexpr uint32_t kCapacityFloats =
        kCapacitySeconds * kFramesPerSecond * kChannelsPerFrame;
    static constexpr uint64_t kCapacityBytes = uint64_t(kCapacityFloats) * sizeof(float);

    PlaybackBuffer() = default;
    PlaybackBuffer(const PlaybackBuffer&) = delete;
    PlaybackBuffer& operator=(const PlaybackBuffer&) = delete;
    ~PlaybackBuffer() { release(); }

    // Takes zero-filled storage (calloc, so that pages cost no memory until a
    // block reaches them) and resets the counts. False when out of memory.
    bool allocate();
    void release();
    // Keeps the storage for the rest of the process, released or not, and
    // allocate takes new storage: a device that was abandoned
    // (AudioDevice::abandon) may still read it.
    void keepForDevice() { kept_ = true; }
    bool isAllocated() const { return samples_ != nullptr; }
    // The storage, for back ends that hand the whole buffer to the device.
    float* data() { return samples_; }

    // Rendering thread. Copies the floats that still fit at writtenFloats and
    // drops the rest; writtenFloats grows by their count either way.
    void write(std::span<const float> samples);
    // Rendering thread, after the last block: the device may now play the
    // silent remainder of the buffer without counting it as an underrun.
    void markRenderingDone();

    // Device thread. Fills `out` with the next floatCount floats from the play
    // position. If rendering has not reached the end of that stretch yet, it
    // gives silence instead, keeps the position and counts an underrun, so the
    // device never reads a float that is not yet published. Past the end of
    // the buffer it gives silence.
    void read(float* out, uint32_t floatCount);

    // Floats played so far; readable from any thread (for the report of a
    // device that stopped playing).
    uint32_t playedFloats() const { return playedFloats_.load(std::memory_order_relaxed); }

    // Floats given to write since allocate, dropped ones included; saturates
    // at the largest 32-bit count instead of wrapping back into the buffer.
    std::atomic<uint32_t> writtenFloats{0};
    // Device callbacks that found the song not yet rendered; kept after release.
    std::atomic<uint32_t> underrunCount{0};

private:
    float* samples_ = nullptr;
    bool kept_ = false;
    // The storage of devices abandoned earlier, never freed, and held in
    // plain members, which outlive the object's destruction at exit: the
    // player abandons a device at most once and then ends; tests a few times.
    static constexpr size_t kMaxAbandoned = 4;
    float* abandoned_[kMaxAbandoned] = {};
    size_t abandonedCount_ = 0;
    std::atomic<bool> renderingDone_{false};
    // Device thread only: index of the next float to play.
    uint32_t playPosition_ = 0;
    // A copy of playPosition_ for other threads.
    std::atomic<uint32_t> playedFloats_{0};
};

}  // namespace Orv
