#include "io/process_signals.h"

#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace Orv {

namespace {

// The state a signal handler reads. Written only while the handlers are not
// installed (arm copies the path first, disarm takes them down first), so
// the handler never sees it change.
constexpr size_t kMaxPathBytes = 4096;
char armedPath[kMaxPathBytes];
volatile std::sig_atomic_t armed = 0;

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM};

extern "C" void removeArmedFileAndEnd(int signalNumber) {
    if (armed != 0) {
#ifdef _WIN32
        // The handler runs on a thread of its own here; the file was opened
        // with delete sharing, so it goes once the process lets go of it.
        DeleteFileA(armedPath);
#else
        unlink(armedPath);
#endif
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

#ifdef _WIN32

using Handler = void (*)(int);
Handler previousHandlers[2] = {SIG_DFL, SIG_DFL};
bool installed[2] = {false, false};

void install(size_t index) {
    const Handler previous = std::signal(kInterruptSignals[index], removeArmedFileAndEnd);
    if (previous == SIG_IGN) {
        std::signal(kInterruptSignals[index], SIG_IGN);
        return;
    }
    previousHandlers[index] = previous;
    installed[index] = true;
}

void restore(size_t index) {
    if (installed[index]) {
        std::signal(kInterruptSignals[index], previousHandlers[index]);
        installed[index] = false;
    }
}

#else

struct sigaction previousActions[2];
bool installed[2] = {false, false};

void install(size_t index) {
    struct sigaction previous {};
    sigaction(kInterruptSignals[index], nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
        return;  // a background job's SIGINT, for one: the caller wants it ignored
    }
    struct sigaction action {};
    action.sa_handler = removeArmedFileAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int other : kInterruptSignals) {
        sigaddset(&action.sa_mask, other);  // one cleanup at a time
    }
    sigaction(kInterruptSignals[index], &action, &previousActions[index]);
    installed[index] = true;
}

void restore(size_t index) {
    if (installed[index]) {
        sigaction(kInterruptSignals[index], &previousActions[index], nullptr);
        installed[index] = false;
    }
}

#endif

}  // namespace

void letOversizedWritesFail() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool InterruptCleanup::arm(const std::string& path) {
    disarm();
    if (path.size() >= kMaxPathBytes) {
        return false;
    }
    std::memcpy(armedPath, path.c_str(), path.size() + 1);
    armed = 1;
    for (size_t index = 0; index < 2; ++index) {
        install(index);
    }
    return true;
}

void InterruptCleanup::disarm() {
    for (size_t index = 0; index < 2; ++index) {
        restore(index);
    }
    armed = 0;
    armedPath[0] = '\0';
}

}  // namespace Orv
