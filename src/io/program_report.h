#pragma once

#include <cstdio>
#include <new>
#include <span>
#include <string>

#include "io/standard_streams.h"

namespace Orv {

// The exit codes of the programs that read and write files (orvaly-render,
// orvaly-midi), as their --help and the README list them. The player exits
// with kExitOutput when its file or device fails.
enum ExitCode : int {
    kExitSuccess = 0,
    kExitOutput = 1,     // the output could not be created or written
    kExitUsage = 2,      // bad command, option or value
    kExitInputFile = 3,  // an input file cannot be read or is malformed
};

// The arguments after the program's name.
inline std::span<const char* const> commandArguments(int argc, char** argv) {
    return {argv + 1, argc > 0 ? size_t(argc - 1) : 0};
}

// True when `stream` is a terminal.
bool isTerminal(std::FILE* stream);

// Where a report's lines go instead of straight to standard error: a
// display that keeps a status line of its own below them. Called from any
// thread; each call is one whole line, without its newline.
class ReportLines {
public:
    virtual ~ReportLines() = default;
    virtual void printLine(const std::string& line) = 0;
};

// How a program that writes files reports and exits: every line on standard
// error starts with the program's name, a usage error points to --help, and
// text that does not reach standard output is a failure, never a silent
// exit 0.
class ProgramReport {
public:
    // Prepares the process before anything is opened: standard descriptors
    // the caller closed go to the null device (see openClosedStandardStreams),
    // a file-size limit shows as a failed write, and so does a reader that
    // goes away (SIGPIPE ignored: EPIPE is reported like any other failure).
    static ProgramReport start(const char* programName);

    // "<program>: <message>" on standard error, and for kExitUsage the hint
    // to --help; returns `exitCode` for main to return.
    int fail(ExitCode exitCode, const std::string& message) const;
    // "<program>: <message>" on standard error, for a line that is no failure.
    void note(const std::string& message) const;
    // Writes `text` to standard output and flushes it: kExitSuccess, or
    // kExitOutput with the reason when it did not all arrive (a full disk, a
    // closed pipe, standard output closed).
    int printText(const std::string& text) const;

    const char* programName() const { return programName_; }
    ClosedStandardStreams closedStreams() const { return closedStreams_; }

    // The same report with its lines going to `lines` (which outlives it).
    ProgramReport through(ReportLines& lines) const {
        ProgramReport copy = *this;
        copy.lines_ = &lines;
        return copy;
    }

private:
    ProgramReport(const char* programName, ClosedStandardStreams closedStreams)
        : programName_(programName), closedStreams_(closedStreams) {}

    void printLine(const std::string& line) const;
    const char* programName_;
    ClosedStandardStreams closedStreams_;
    ReportLines* lines_ = nullptr;
};

// A program's main around its two parts: the process prepared
// (ProgramReport::start), the arguments parsed by `parse`, which throws
// UsageError for a usage error, and `run` called with the report and the
// options. Running out of memory is reported like any failed output.
template <typename UsageError, typename Parse, typename Run>
int runProgram(const char* programName, int argc, char** argv, Parse parse, Run run) {
    const ProgramReport report = ProgramReport::start(programName);
    try {
        return run(report, parse(commandArguments(argc, argv)));
    } catch (const UsageError& error) {
        return report.fail(kExitUsage, error.what());
    } catch (const std::bad_alloc&) {
        return report.fail(kExitOutput, "out of memory");
    }
}

}  // namespace Orv
