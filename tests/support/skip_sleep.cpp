// Preloaded (LD_PRELOAD) into a program under test so that its sleeps cost
// no time: each sleep returns at once and moves the monotonic clock on by
// the time asked for, so the program sees its waits end as if it had slept.
// orvaly's 165-second wait after rendering then passes in an instant, and a
// test can check what the program leaves behind without waiting it out.

#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cstdint>

namespace {

std::atomic<int64_t> skippedNanoseconds{0};

int64_t nanoseconds(const timespec& time) {
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

using ClockGettime = int (*)(clockid_t, timespec*);

}  // namespace

extern "C" int nanosleep(const timespec* request, timespec* remaining) {
    skippedNanoseconds += nanoseconds(*request);
    if (remaining != nullptr) {
        *remaining = timespec{};
    }
    return 0;
}

extern "C" int clock_gettime(clockid_t clock, timespec* now) {
    static const auto realClockGettime =
        reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    const int result = realClockGettime(clock, now);
    if (result == 0 && (clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_RAW)) {
        const int64_t shifted = nanoseconds(*now) + skippedNanoseconds.load();
        now->tv_sec = time_t(shifted / 1000000000);
        now->tv_nsec = long(shifted % 1000000000);
    }
    return result;
}
