/*
 * Runs count independent calls of work on up to `workers` threads, the caller included. Each
 * thread pulls the next index from a shared atomic counter until the indices run out.
 */
#include "render/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace Orv {

void runSideBySide(size_t count, unsigned workers, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        // Each post-increment hands out a distinct index, so every k runs exactly once even when
        // the threads race.
        for (size_t k = next++; k < count; k = next++) {
            work(k);
        }
    };
    // There is at least one worker, and never more workers than items; a count of 0 starts no
    // thread.
    const size_t threadCount = std::min<size_t>(std::max(1u, workers), count);
    std::vector<std::thread> threads;
    for (size_t i = 1; i < threadCount; ++i) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // no more threads (a build without them): fewer workers, same work
        }
    }
    // The caller works too, which is why the loop above starts one thread fewer.
    worker();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace Orv
