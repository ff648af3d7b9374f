#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace Orv {

// Work split into independent jobs, numbered from 0: job i may run on any
// thread, in any order relative to the others, but each runs exactly once.
class PoolWork {
public:
    virtual ~PoolWork() = default;
    virtual void runJob(uint32_t job) = 0;
};

// A fixed set of threads that run the jobs of one PoolWork at a time. The
// calling thread takes jobs too, so a pool of one thread starts none and
// runs every job itself, in order. Everything a job writes is visible to the
// caller once run returns, and everything the caller wrote before run is
// visible to the jobs.
//
// Threads start at construction and stop at destruction; run allocates
// nothing.
class TrackPool {
public:
    explicit TrackPool(unsigned threadCount);
    ~TrackPool();

    TrackPool(const TrackPool&) = delete;
    TrackPool& operator=(const TrackPool&) = delete;

    unsigned threadCount() const { return unsigned(workers_.size()) + 1; }

    // Runs work.runJob(j) for every j in order, handing the jobs out in that
    // order (put the longest first), and returns when all have run.
    void run(PoolWork& work, std::span<const uint32_t> order);

private:
    void workerLoop();
    // Takes and runs jobs of the current round until none is left.
    void takeJobs();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable roundStarted_;
    std::condition_variable roundFinished_;
    uint64_t round_ = 0;        // guarded by mutex_
    unsigned busyWorkers_ = 0;  // workers still in the current round; guarded by mutex_
    bool stopping_ = false;     // guarded by mutex_
    PoolWork* work_ = nullptr;  // the current round's work; set under mutex_
    std::span<const uint32_t> order_;
    std::atomic<uint32_t> nextJob_{0};
};

// The threads orvaly-render uses by default: one per processor core.
unsigned defaultRenderThreads();

}  // namespace Orv
