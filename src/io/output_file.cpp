#include "io/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace Orv {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
    if (stream_ != nullptr && stream_ != stdout) {
        std::fclose(stream_);
    }
}

bool OutputFile::open() {
    if (isStandardOutput()) {
#ifdef _WIN32
        // Binary data: no newline translation.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        stream_ = stdout;
        return true;
    }
    errno = 0;
    stream_ = std::fopen(path_.c_str(), "wb");
    errorNumber_ = errno;
    return stream_ != nullptr;
}

bool OutputFile::close() {
    if (stream_ == nullptr) {
        return true;
    }
    errno = 0;
    const bool closed = stream_ == stdout ? std::fflush(stdout) == 0 : std::fclose(stream_) == 0;
    errorNumber_ = errno;
    if (stream_ != stdout) {
        stream_ = nullptr;
    }
    return closed;
}

void OutputFile::discard() {
    close();
    std::error_code error;
    if (!isStandardOutput() && std::filesystem::is_regular_file(path_, error)) {
        std::filesystem::remove(path_, error);
    }
}

std::string OutputFile::name() const { return isStandardOutput() ? "standard output" : path_; }

std::string OutputFile::failure(const char* operation) const {
    return std::string(operation) + " " + name() + ": " + std::strerror(errorNumber_ != 0 ? errorNumber_ : EIO);
}

}  // namespace Orv
