/*
 * Prepares the process and prints a program's messages. start fixes the standard descriptors and
 * signal behaviour before any file is opened. fail, note and printText then send lines to standard
 * error (or to a ReportLines display) and text to standard output.
 */
#include "io/program_report.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "io/process_signals.h"

namespace Orv {

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

ProgramReport ProgramReport::start(const char* programName) {
    // This runs first, so a file the program opens later cannot take descriptor 0, 1 or 2.
    const ClosedStandardStreams closedStreams = openClosedStandardStreams();
    letOversizedWritesFail();
    letBrokenPipesFail();
    return ProgramReport(programName, closedStreams);
}

int ProgramReport::fail(ExitCode exitCode, const std::string& message) const {
    note(message);
    if (exitCode == kExitUsage) {
        printLine(std::string("Try '") + programName_ + " --help' for more information.");
    }
    return exitCode;
}

void ProgramReport::note(const std::string& message) const {
    printLine(std::string(programName_) + ": " + message);
}

void ProgramReport::printLine(const std::string& line) const {
    if (lines_ != nullptr) {
        lines_->printLine(line);
    } else {
        // One call, so that lines of several threads do not interleave.
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

int ProgramReport::printText(const std::string& text) const {
    // errno is preset so that a closed output reports EBADF, and a failed call that leaves errno
    // at 0 falls back to EIO in the message.
    errno = closedStreams_.output ? EBADF : 0;
    if (closedStreams_.output || std::fputs(text.c_str(), stdout) == EOF ||
        std::fflush(stdout) != 0) {
        return fail(kExitOutput, std::string("cannot write standard output: ") +
                                     std::strerror(errno != 0 ? errno : EIO));
    }
    return kExitSuccess;
}

}  // namespace Orv
