#include "io/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "io/process_signals.h"

namespace Orv {

namespace {

namespace fs = std::filesystem;

// Tries with these suffixes after the process id, should a file of an
// earlier process with the same id still lie there.
constexpr int kTemporaryNameTries = 100;

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return int(getpid());
#endif
}

// Creates `path`, which must not exist, for writing in binary. Null with
// errno set on failure.
std::FILE* createNew(const std::string& path) {
#ifdef _WIN32
    // Delete sharing lets the interrupt handler remove the file while this
    // process still holds it open.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_FILE_EXISTS                                       ? EEXIST
                : error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                                 : EACCES;
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, "wb");
    if (stream == nullptr) {
        _close(descriptor);
    }
    return stream;
#else
    // 0666 less the umask, as fopen would create it.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* stream = fdopen(descriptor, "wb");
    if (stream == nullptr) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
    }
    return stream;
#endif
}

// Everything written so far on the disk, not only in the system's cache,
// before the rename makes the file visible.
bool syncToDisk(std::FILE* stream) {
#ifdef _WIN32
    return _commit(_fileno(stream)) == 0;
#else
    return fsync(fileno(stream)) == 0 || errno == EINVAL;  // EINVAL: a file system that cannot sync
#endif
}

// Replaces `to` with `from` in one step.
bool replaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        errno = EACCES;
        return false;
    }
    return true;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
    if (stream_ != nullptr && stream_ != stdout) {
        discard();
    }
}

bool OutputFile::open() {
    errorNumber_ = 0;
    if (isStandardOutput()) {
#ifdef _WIN32
        // Binary data: no newline translation.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        stream_ = stdout;
        return true;
    }
    std::error_code error;
    const fs::file_status status = fs::status(path_, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return openInPlace();
    }
    finalPath_ = fs::is_symlink(fs::symlink_status(path_, error))
                     ? fs::weakly_canonical(path_, error).string()
                     : path_;
    if (finalPath_.empty()) {
        finalPath_ = path_;
    }
    return openTemporary();
}

bool OutputFile::openInPlace() {
    errno = 0;
    stream_ = std::fopen(path_.c_str(), "wb");
    errorNumber_ = errno;
    writtenPath_ = stream_ != nullptr ? path_ : std::string();
    return stream_ != nullptr;
}

bool OutputFile::openTemporary() {
    const std::string base = finalPath_ + ".part-" + std::to_string(processId());
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const std::string candidate = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        // Armed before the file exists, so no moment leaves it unguarded.
        if (!InterruptCleanup::arm(candidate)) {
            errorNumber_ = ENAMETOOLONG;
            return false;
        }
        errno = 0;
        stream_ = createNew(candidate);
        errorNumber_ = errno;
        if (stream_ != nullptr) {
            writtenPath_ = candidate;
            temporary_ = true;
#ifndef _WIN32
            // A file replaced keeps its permissions.
            struct stat existing {};
            if (::stat(finalPath_.c_str(), &existing) == 0) {
                fchmod(fileno(stream_), existing.st_mode & 0777);
            }
#endif
            return true;
        }
        InterruptCleanup::disarm();
        if (errorNumber_ != EEXIST) {
            break;
        }
    }
    return false;
}

bool OutputFile::close() {
    if (stream_ == nullptr) {
        return true;
    }
    errno = 0;
    if (stream_ == stdout) {
        const bool flushed = std::fflush(stdout) == 0;
        errorNumber_ = errno;
        return flushed;
    }
    bool written = std::fflush(stream_) == 0 && (!temporary_ || syncToDisk(stream_));
    int errorNumber = errno;
    if (std::fclose(stream_) != 0 && written) {
        written = false;
        errorNumber = errno;
    }
    stream_ = nullptr;
    if (written && temporary_) {
        errno = 0;
        written = putInPlace();
        errorNumber = errno;
    }
    errorNumber_ = errorNumber;
    if (temporary_) {
        if (!written) {
            removeTemporary();
        }
        InterruptCleanup::disarm();
        temporary_ = false;
    }
    writtenPath_.clear();
    return written;
}

bool OutputFile::putInPlace() {
    return replaceFile(writtenPath_, finalPath_);
}

void OutputFile::removeTemporary() {
    std::error_code ignored;
    fs::remove(writtenPath_, ignored);
}

void OutputFile::discard() {
    if (stream_ != nullptr && stream_ != stdout) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (temporary_) {
        removeTemporary();
        InterruptCleanup::disarm();
        temporary_ = false;
    }
    writtenPath_.clear();
}

std::string OutputFile::name() const {
    return isStandardOutput() ? "standard output" : path_;
}

std::string OutputFile::failure(const char* operation) const {
    return std::string(operation) + " " + name() + ": " +
           std::strerror(errorNumber_ != 0 ? errorNumber_ : EIO);
}

}  // namespace Orv
