#include "io/process_signals.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace Orv {

namespace {

// The state a signal handler reads. A slot's path is written only while its
// flag is clear, and the flag is set once the path is complete (release,
// read with acquire), so a handler never sees a path change. The flags are
// lock-free atomics, which a handler may read.
constexpr size_t kMaxPathBytes = InterruptCleanup::kMaxPathBytes;
char armedPaths[InterruptCleanup::kSlots][kMaxPathBytes];
std::atomic<int> armed[InterruptCleanup::kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

// Which slots are taken and whether the handlers are in: changed by arm and
// disarm only, under the lock (never touched by a handler).
std::mutex slotsLock;
bool taken[InterruptCleanup::kSlots] = {};
int takenCount = 0;

#ifdef _WIN32

// The signals the C library delivers here: Ctrl+C, Ctrl+Break, termination.
constexpr int kEndingSignals[] = {SIGINT, SIGBREAK, SIGTERM};
constexpr size_t kEndingSignalCount = std::size(kEndingSignals);

extern "C" void removeArmedFileAndEnd(int signalNumber) {
    // The handler runs on a thread of its own here; the files were opened
    // with delete sharing, so they go once the process lets go of them.
    for (int slot = 0; slot < InterruptCleanup::kSlots; ++slot) {
        if (armed[slot].load(std::memory_order_acquire) != 0) {
            DeleteFileA(armedPaths[slot]);
        }
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

using Handler = void (*)(int);
Handler previousHandlers[kEndingSignalCount] = {};
bool installed[kEndingSignalCount] = {};

void install(size_t index) {
    const Handler previous = std::signal(kEndingSignals[index], removeArmedFileAndEnd);
    if (previous == SIG_IGN || previous == SIG_ERR) {
        std::signal(kEndingSignals[index], SIG_IGN);
        return;
    }
    previousHandlers[index] = previous;
    installed[index] = true;
}

void restore(size_t index) {
    if (installed[index]) {
        std::signal(kEndingSignals[index], previousHandlers[index]);
        installed[index] = false;
    }
}

#else

// Every signal whose default action ends the process, apart from SIGKILL,
// which cannot be caught: a closed terminal (SIGHUP), a timer, a user's
// signal or a fault must not leave a temporary file behind any more than
// Ctrl+C does. SIGXFSZ is ignored (letOversizedWritesFail); the real-time
// signals are added at run time, as their numbers are only known then.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int kSignalSlots = NSIG;

struct sigaction previousActions[kSignalSlots];
bool installed[kSignalSlots] = {};

extern "C" void removeArmedFileAndEnd(int signalNumber, siginfo_t* info, void*) {
    for (int slot = 0; slot < InterruptCleanup::kSlots; ++slot) {
        if (armed[slot].load(std::memory_order_acquire) != 0) {
            unlink(armedPaths[slot]);
        }
    }
    // What was there before takes over: the default action, which ends the
    // process as it would have without us (the exit status still tells of
    // the signal), or a sanitizer's report.
    sigaction(signalNumber, &previousActions[signalNumber], nullptr);
    // A fault the processor raised (a bad access) happens again when the
    // handler returns, with its own details; a signal that was sent, by
    // another process or by abort, is raised again, and arrives once the
    // handler has returned.
    if (info == nullptr || info->si_code <= 0) {
        raise(signalNumber);
    }
}

void install(int signalNumber) {
    if (signalNumber <= 0 || signalNumber >= kSignalSlots || installed[signalNumber]) {
        return;
    }
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
        return;  // a background job's SIGINT, for one: the caller wants it ignored
    }
    struct sigaction action {};
    action.sa_sigaction = removeArmedFileAndEnd;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);  // one cleanup at a time, undisturbed
    if (sigaction(signalNumber, &action, &previousActions[signalNumber]) == 0) {
        installed[signalNumber] = true;
    }
}

void restore(int signalNumber) {
    if (installed[signalNumber]) {
        sigaction(signalNumber, &previousActions[signalNumber], nullptr);
        installed[signalNumber] = false;
    }
}

#endif

void installAll() {
#ifdef _WIN32
    for (size_t index = 0; index < kEndingSignalCount; ++index) {
        install(index);
    }
#else
    for (const int signalNumber : kEndingSignals) {
        install(signalNumber);
    }
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        install(signalNumber);
    }
#endif
}

void restoreAll() {
#ifdef _WIN32
    for (size_t index = 0; index < kEndingSignalCount; ++index) {
        restore(index);
    }
#else
    for (int signalNumber = 1; signalNumber < kSignalSlots; ++signalNumber) {
        restore(signalNumber);
    }
#endif
}

}  // namespace

void letOversizedWritesFail() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void letBrokenPipesFail() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

int InterruptCleanup::arm(const std::string& path) {
    if (path.size() >= kMaxPathBytes) {
        return -1;
    }
    const std::lock_guard<std::mutex> guard(slotsLock);
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!taken[slot]) {
            taken[slot] = true;
            std::memcpy(armedPaths[slot], path.c_str(), path.size() + 1);
            armed[slot].store(1, std::memory_order_release);
            if (takenCount++ == 0) {
                installAll();
            }
            return slot;
        }
    }
    return -1;
}

void InterruptCleanup::disarm(int slot) {
    if (slot < 0 || slot >= kSlots) {
        return;
    }
    const std::lock_guard<std::mutex> guard(slotsLock);
    if (!taken[slot]) {
        return;
    }
    armed[slot].store(0, std::memory_order_release);
    taken[slot] = false;
    if (--takenCount == 0) {
        restoreAll();
    }
}

}  // namespace Orv
