#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace Orv {

// A destination opened for binary writing: a file, or standard output when
// the path is "-". Failures keep the system's reason for the messages. The
// one way the programs write a file.
//
// A file appears under its name only when it is complete: open creates a
// temporary file beside it ("<name>.part-<process id>", the name shortened
// where the suffix would make it longer than the file system allows), close
// flushes it to the disk and renames it into place, replacing an older file
// of that name in one step, and discard (or destruction before close)
// removes it. Until close, an older file of that name is left as it was, and
// a signal that ends the program removes the temporary file
// (InterruptCleanup). A symbolic link is followed, dangling or not: the file
// it names is written, the link stays. An existing file that the caller may
// not write is refused (EACCES), as the shell's ">" would refuse it, though
// the rename could replace it. A destination that is no plain file (a device
// such as /dev/null, a named pipe) is written in place.
class OutputFile {
public:
    static constexpr const char* kStandardOutput = "-";

    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the file cannot be created; failure("cannot create") says
    // why. Standard output that the caller had closed (`prog >&-`, now open
    // on the null device) cannot be written either.
    bool open(bool standardOutputWasClosed = false);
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
    // "<operation> <name>: <reason>" for the last failed open or close;
    // standard output is only ever written, so its operation is "cannot write".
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
    // The file that the name stands for (symbolic links followed), which
    // the temporary file replaces at close.
    std::string finalPath_;
    std::string writtenPath_;
    bool temporary_ = false;
    int cleanupSlot_ = -1;  // InterruptCleanup's slot for the temporary file
    std::FILE* stream_ = nullptr;
    int errorNumber_ = 0;
};

// Writes `bytes` as the whole of `path` ("-": standard output) through
// OutputFile: the complete file or nothing. Empty on success, else the
// message ("cannot create <name>: <reason>", "cannot write ...").
std::string writeWholeFile(const std::string& path, std::span<const uint8_t> bytes,
                           bool standardOutputWasClosed);

// An input that an output must not replace: how messages name it ("--song
// file") and its path; an empty path stands for none.
struct ProtectedInput {
    const char* role;
    std::string path;
};

// Empty, or the refusal when `outputPath` names one of `inputs` under any
// name (a hard link, a symbolic link, another path): "-o OUT is the ROLE
// PATH; the <written> would replace it: name another output". Writing the
// output would destroy the input it is made from. Standard output ("-") is
// no file, and an output that does not exist yet is no input.
std::string outputReplacingInput(const std::string& outputPath,
                                 std::span<const ProtectedInput> inputs, const char* written);

}  // namespace Orv
