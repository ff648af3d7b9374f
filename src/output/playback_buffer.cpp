#include "output/playback_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Orv {

bool PlaybackBuffer::allocate() {
    if (kept_) {
        // The abandoned device's storage stays allocated, and in reach until
        // the process ends; this is new storage.
        abandoned_[abandonedCount_ % kMaxAbandoned] = samples_;
        ++abandonedCount_;
        samples_ = nullptr;
        kept_ = false;
    }
    release();
    samples_ = static_cast<float*>(std::calloc(kCapacityFloats, sizeof(float)));
    writtenFloats.store(0, std::memory_order_relaxed);
    underrunCount.store(0, std::memory_order_relaxed);
    renderingDone_.store(false, std::memory_order_relaxed);
    playPosition_ = 0;
    playedFloats_.store(0, std::memory_order_relaxed);
    return samples_ != nullptr;
}

void PlaybackBuffer::release() {
    if (kept_) {
        return;
    }
    std::free(samples_);
    samples_ = nullptr;
    writtenFloats.store(0, std::memory_order_relaxed);
}

void PlaybackBuffer::write(std::span<const float> samples) {
    const auto floatCount =
        static_cast<uint32_t>(samples.size());  // a block: a tick's few hundred floats
    // Only this thread stores writtenFloats, so a relaxed load sees its own last value.
    const uint32_t start = writtenFloats.load(std::memory_order_relaxed);
    if (samples_ != nullptr && start < kCapacityFloats) {
        const uint32_t kept = std::min(floatCount, kCapacityFloats - start);
        std::memcpy(samples_ + start, samples.data(), size_t(kept) * sizeof(float));
    }
    const uint32_t end = floatCount > UINT32_MAX - start ? UINT32_MAX : start + floatCount;
    writtenFloats.store(end, std::memory_order_release);
}

void PlaybackBuffer::markRenderingDone() {
    renderingDone_.store(true, std::memory_order_release);
}

void PlaybackBuffer::read(float* out, uint32_t floatCount) {
    // Load done first: if it is set, every block was published before it.
    const bool done = renderingDone_.load(std::memory_order_acquire);
    const uint32_t published =
        std::min(writtenFloats.load(std::memory_order_acquire), kCapacityFloats);
    const uint32_t ready = done ? kCapacityFloats : published;
    const uint32_t available = ready > playPosition_ ? ready - playPosition_ : 0;
    if (samples_ == nullptr || (!done && available < floatCount)) {
        std::memset(out, 0, size_t(floatCount) * sizeof(float));
        if (!done) {
            underrunCount.fetch_add(1, std::memory_order_relaxed);
        }
        return;
    }
    const uint32_t played = std::min(floatCount, available);
    std::memcpy(out, samples_ + playPosition_, size_t(played) * sizeof(float));
    std::memset(out + played, 0, size_t(floatCount - played) * sizeof(float));
    playPosition_ += played;
    playedFloats_.store(playPosition_, std::memory_order_relaxed);
}

}  // namespace Orv
