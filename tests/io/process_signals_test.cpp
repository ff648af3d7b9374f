// InterruptCleanup: whatever signal ends the program, the armed file goes,
// and the program still ends by that signal.

#include "io/process_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include "support/temp_dir.h"

namespace Orv {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32

// A real fault, which no sanitizer catches before the processor does.
void writeToReadOnlyPage() {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    *static_cast<volatile int*>(page) = 1;
}

// A fault raised by the processor returns to the faulting instruction, unlike
// a signal sent by a process; both must remove the file and end the program.
TEST(InterruptCleanupDeathTest, EveryWayOfDyingRemovesTheArmedFile) {
    // Forked, not run afresh: the child must arm the parent's file.
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        const char* what;
        void (*die)();
        int signal;  // 0: any death; a sanitizer build reports a bad access and exits
    };
    const Case cases[] = {
        {"a write to read-only memory", [] { writeToReadOnlyPage(); }, 0},
        {"abort", [] { std::abort(); }, SIGABRT},
        {"SIGHUP", [] { std::raise(SIGHUP); }, SIGHUP},
        {"SIGUSR1", [] { std::raise(SIGUSR1); }, SIGUSR1},
        {"a real-time signal", [] { std::raise(SIGRTMIN + 1); }, SIGRTMIN + 1},
    };
    for (const Case& c : cases) {
        Testing::TempDir dir;
        // Two files at once, as two jobs write them, one disarmed again.
        const fs::path path = dir.path / "out.wav.part-1";
        const fs::path other = dir.path / "other.wav.part-1";
        const fs::path finished = dir.path / "finished.wav";
        for (const fs::path& file : {path, other, finished}) {
            std::ofstream(file) << "half";
        }
        EXPECT_EXIT(
            {
                InterruptCleanup::arm(path.string());
                InterruptCleanup::disarm(InterruptCleanup::arm(finished.string()));
                InterruptCleanup::arm(other.string());
                c.die();
            },
            [&c](int status) {
                return c.signal == 0 ? status != 0 : ::testing::KilledBySignal(c.signal)(status);
            },
            "")
            << c.what;
        EXPECT_FALSE(fs::exists(path)) << c.what << " left the file behind";
        EXPECT_FALSE(fs::exists(other)) << c.what << " left the second file behind";
        EXPECT_TRUE(fs::exists(finished)) << c.what << " removed a file no longer armed";
    }
}

#endif

}  // namespace
}  // namespace Orv
