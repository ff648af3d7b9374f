#pragma once

#include <cstdio>
#include <string>

namespace Orv {

// A destination opened for binary writing: a file, or standard output when
// the path is "-". Failures keep the system's reason for the messages.
//
// A file appears under its name only when it is complete: open creates a
// temporary file beside it ("<name>.part-<process id>"), close flushes it to
// the disk and renames it into place, replacing an older file of that name
// in one step, and discard (or destruction before close) removes it. Until
// close, an older file of that name is left as it was, and SIGINT or SIGTERM
// remove the temporary file (InterruptCleanup). A symbolic link is followed:
// the file it names is replaced, the link stays. A destination that is no
// plain file (a device such as /dev/null, a named pipe) is written in place.
class OutputFile {
public:
    static constexpr const char* kStandardOutput = "-";

    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the file cannot be created; failure("cannot create") says why.
    bool open();
    // Finishes the file: flushes it, and puts a temporary file in place under
    // its name; flushes standard output. False when that failed (the
    // temporary file is then removed); failure("cannot write") says why.
    bool close();
    // After a failure: closes, and removes the temporary file, so that
    // nothing new appears under the name.
    void discard();

    bool isStandardOutput() const { return path_ == kStandardOutput; }
    // The open stream, or null.
    std::FILE* stream() const { return stream_; }
    // The path, or "standard output", for messages.
    std::string name() const;
    // "<operation> <name>: <reason>" for the last failed open or close.
    std::string failure(const char* operation) const;
    // Where the bytes go until close: the temporary file, or the path itself
    // for a destination written in place. Empty when not open.
    const std::string& writtenPath() const { return writtenPath_; }

private:
    bool openInPlace();
    bool openTemporary();
    bool putInPlace();
    void removeTemporary();

    std::string path_;
    // The file that the name stands for (a symbolic link resolved), which
    // the temporary file replaces at close.
    std::string finalPath_;
    std::string writtenPath_;
    bool temporary_ = false;
    std::FILE* stream_ = nullptr;
    int errorNumber_ = 0;
};

}  // namespace Orv
