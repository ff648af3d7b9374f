/*
 * A thread pool in which the caller takes part in each round. run publishes the work and the job
 * order under the mutex and bumps the round counter to wake the workers. The caller then claims
 * jobs alongside them from a shared atomic index and waits until every worker has reported in.
 * With one thread, no worker is started and the jobs run in order on the caller's thread.
 */
#include "engine/track_pool.h"

namespace Orv {

TrackPool::TrackPool(unsigned threadCount) {
    // The caller counts as one thread: threadCount 4 gives 3 workers, and 0 or 1 gives none.
    const unsigned workerCount = threadCount > 1 ? threadCount - 1 : 0;
    workers_.reserve(workerCount);
    for (unsigned i = 0; i < workerCount; ++i) {
        workers_.emplace_back([this] { workerLoop(); });
    }
}

TrackPool::~TrackPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    roundStarted_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void TrackPool::takeJobs() {
    for (;;) {
        // Relaxed ordering is enough, because each index is claimed exactly once and the order was
        // published under the mutex before the round began.
        const uint32_t next = nextJob_.fetch_add(1, std::memory_order_relaxed);
        if (next >= order_.size()) {
            return;
        }
        work_->runJob(order_[next]);
    }
}

void TrackPool::workerLoop() {
    uint64_t seenRound = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Waiting for a new round number, not on a flag, keeps a worker from running the round
            // it just finished again after a spurious wakeup.
            roundStarted_.wait(lock, [&] { return stopping_ || round_ != seenRound; });
            if (stopping_) {
                return;
            }
            seenRound = round_;
        }
        takeJobs();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only workers are counted, so the last one to finish wakes the caller.
            if (--busyWorkers_ == 0) {
                roundFinished_.notify_one();
            }
        }
    }
}

void TrackPool::run(PoolWork& work, std::span<const uint32_t> order) {
    if (workers_.empty()) {
        for (const uint32_t job : order) {
            work.runJob(job);
        }
        return;
    }
    {
        // The lock publishes the work, and the caller's writes before it, to
        // every worker; the workers' own lock at the end of the round
        // publishes their writes back.
        std::lock_guard<std::mutex> lock(mutex_);
        work_ = &work;
        order_ = order;
        nextJob_.store(0, std::memory_order_relaxed);
        busyWorkers_ = unsigned(workers_.size());
        ++round_;
    }
    roundStarted_.notify_all();
    takeJobs();
    std::unique_lock<std::mutex> lock(mutex_);
    roundFinished_.wait(lock, [&] { return busyWorkers_ == 0; });
    work_ = nullptr;
}

unsigned defaultRenderThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

}  // namespace Orv
