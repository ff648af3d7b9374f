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
// Links followed before giving up on a loop, as the system does.
constexpr int kMaxLinksFollowed = 40;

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

// The name `path` stands for: symbolic links followed, through a chain of
// them, to a name that is no link, which need not exist (a dangling link
// names the file to create). Empty, with errorNumber set, for a loop.
std::string followLinks(const std::string& path, int& errorNumber) {
    fs::path current = path;
    for (int link = 0; link < kMaxLinksFollowed; ++link) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) {
            return current.string();
        }
        const fs::path target = fs::read_symlink(current, error);
        if (error) {
            errorNumber = error.value();
            return {};
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    errorNumber = ELOOP;
    return {};
}

// Whether the caller could write the existing file at `path` itself, as the
// shell's ">" would: the rename that puts a new file in place needs only the
// directory, and would replace a file its owner made read-only.
bool callerMayWrite(const std::string& path) {
#ifdef _WIN32
    return _access(path.c_str(), 2) == 0 || errno != EACCES;
#else
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
#endif
}

// The longest file name, in bytes, that the file system holding `directory`
// ("" for the current one) accepts.
size_t maxNameBytes(const std::string& directory) {
#ifdef _WIN32
    (void)directory;
    return 255;
#else
    const long max = pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
    return max > 0 ? size_t(max) : 255;
#endif
}

// Where the file name starts in `path`: after its last separator.
size_t fileNameStart(const std::string& path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? 0 : slash + 1;
}

// Whether the file system holding `path`'s folder takes its file name: the
// rename at close would fail on a longer one, after the whole render.
bool nameFits(const std::string& path) {
    const size_t nameStart = fileNameStart(path);
    return path.size() - nameStart <= maxNameBytes(path.substr(0, nameStart));
}

// `finalPath` with `suffix` added to its file name, the name cut short where
// the whole would be longer than the file system accepts: any name it takes
// must work, however long, and the temporary name is never shown.
std::string temporaryPath(const std::string& finalPath, const std::string& suffix) {
    const size_t nameStart = fileNameStart(finalPath);
    const std::string directory = finalPath.substr(0, nameStart);
    std::string name = finalPath.substr(nameStart);
    const size_t maxName = maxNameBytes(directory);
    if (name.size() + suffix.size() > maxName && suffix.size() < maxName) {
        size_t keep = maxName - suffix.size();
        // Not inside a UTF-8 character: the name stays valid text.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        name.resize(keep);
    }
    return directory + name + suffix;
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

bool OutputFile::open(bool standardOutputWasClosed) {
    errorNumber_ = 0;
    if (isStandardOutput()) {
        if (standardOutputWasClosed) {
            errorNumber_ = EBADF;
            return false;
        }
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
    finalPath_ = followLinks(path_, errorNumber_);
    if (finalPath_.empty()) {
        return false;
    }
    if (fs::exists(status) && !callerMayWrite(finalPath_)) {
        errorNumber_ = EACCES;
        return false;
    }
    if (!nameFits(finalPath_)) {
        errorNumber_ = ENAMETOOLONG;
        return false;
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
    const std::string suffix = ".part-" + std::to_string(processId());
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const std::string candidate =
            temporaryPath(finalPath_,
                          attempt == 0 ? suffix : suffix + "-" + std::to_string(attempt));
        // Armed before the file exists, so no moment leaves it unguarded.
        cleanupSlot_ = InterruptCleanup::arm(candidate);
        if (cleanupSlot_ < 0) {
            errorNumber_ = candidate.size() >= InterruptCleanup::kMaxPathBytes ? ENAMETOOLONG : EMFILE;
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
        InterruptCleanup::disarm(cleanupSlot_);
        cleanupSlot_ = -1;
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
        InterruptCleanup::disarm(cleanupSlot_);
        cleanupSlot_ = -1;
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
        InterruptCleanup::disarm(cleanupSlot_);
        cleanupSlot_ = -1;
        temporary_ = false;
    }
    writtenPath_.clear();
}

std::string OutputFile::name() const {
    return isStandardOutput() ? "standard output" : path_;
}

std::string OutputFile::failure(const char* operation) const {
    return std::string(isStandardOutput() ? "cannot write" : operation) + " " + name() + ": " +
           std::strerror(errorNumber_ != 0 ? errorNumber_ : EIO);
}

std::string writeWholeFile(const std::string& path, std::span<const uint8_t> bytes,
                           bool standardOutputWasClosed) {
    OutputFile file(path);
    if (!file.open(standardOutputWasClosed)) {
        return file.failure("cannot create");
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
        const int errorNumber = errno != 0 ? errno : EIO;
        file.discard();
        return "cannot write " + file.name() + ": " + std::strerror(errorNumber);
    }
    if (!file.close()) {
        file.discard();
        return file.failure("cannot write");
    }
    return {};
}

std::string outputReplacingInput(const std::string& outputPath,
                                 std::span<const ProtectedInput> inputs, const char* written) {
    if (outputPath == OutputFile::kStandardOutput) {
        return {};
    }
    for (const ProtectedInput& input : inputs) {
        // Same device and file number, not same name.
        std::error_code error;
        if (!input.path.empty() && fs::equivalent(outputPath, input.path, error)) {
            return "-o " + outputPath + " is the " + input.role + " " + input.path + "; the " +
                   written + " would replace it: name another output";
        }
    }
    return {};
}

}  // namespace Orv
