#pragma once

#include <cstdio>
#include <string>

namespace Orv {

// A destination opened for binary writing: a file, created or emptied, or
// standard output when the path is "-". Failures keep the system's reason
// for the messages.
class OutputFile {
public:
    static constexpr const char* kStandardOutput = "-";

    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the file cannot be created; failure("cannot create") says why.
    bool open();
    // Closes a file, or flushes standard output. False when its last
    // buffered bytes could not be written; failure("cannot write") says why.
    bool close();
    // After a failure: closes, and removes what was written if it is a plain
    // file (a device such as /dev/full stays, as does standard output).
    void discard();

    bool isStandardOutput() const { return path_ == kStandardOutput; }
    // The open stream, or null.
    std::FILE* stream() const { return stream_; }
    // The path, or "standard output", for messages.
    std::string name() const;
    // "<operation> <name>: <reason>" for the last failed open or close.
    std::string failure(const char* operation) const;

private:
    std::string path_;
    std::FILE* stream_ = nullptr;
    int errorNumber_ = 0;
};

}  // namespace Orv
