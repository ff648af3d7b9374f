/*
 * Provides the tick counter and sleep declared in platform_clock.h: on Windows it calls the system
 * directly, elsewhere it uses the monotonic clock and nanosleep.
 */
#include "io/platform_clock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#include <cerrno>
#endif

namespace Orv {

#ifdef _WIN32

uint32_t tickCountMs() {
    return GetTickCount();
}

void sleepMs(uint32_t milliseconds) {
    Sleep(milliseconds);
}

#else

uint32_t tickCountMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    // Keeping only the low 32 bits makes this counter wrap like the Windows one, which
    // remainingWaitMs handles through unsigned differences.
    return static_cast<uint32_t>(ms);
}

void sleepMs(uint32_t milliseconds) {
    timespec remaining{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // Resume after a signal handler interrupts the sleep.
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
    }
}

#endif

}  // namespace Orv
