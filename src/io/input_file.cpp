/*
 * Reads input files into memory under a size cap, names a file's kind from its leading bytes, and
 * reports failures as InputFileError carrying the path and, where one exists, a byte offset.
 * readBoundedInputFile chains readInputFile, which stops after limit + 1 bytes, with
 * checkInputLength, which treats that one extra byte as proof that the file is too long.
 */
#include "io/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Orv {

namespace {

// The deleter closes the file on every way out of readInputFile, including the throws.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

InputFileError::InputFileError(const std::string& path, std::optional<size_t> offset,
                               const std::string& detail)
    : std::runtime_error(path + ": " + detail), offset_(offset) {}

std::string foreignFileKind(std::span<const uint8_t> bytes) {
    const auto at = [&](size_t offset, const char* tag) {
        // The size test comes first, so a short buffer is never read past its end: with 10 bytes,
        // at(8, "WAVE") needs 12 and is false.
        return bytes.size() >= offset + 4 && std::memcmp(bytes.data() + offset, tag, 4) == 0;
    };
    if (at(0, "RIFF") && at(8, "WAVE")) {
        return "a WAV file";
    }
    // Any byte from 0x80 on may be UTF-8 or a code page's letter; a song
    // stream or a MIDI file holds zeros and control bytes from its start.
    const size_t looked = std::min<size_t>(bytes.size(), 512);
    // An empty buffer is never called text, so it gives the empty string.
    const bool text =
        looked > 0 && std::all_of(bytes.begin(), bytes.begin() + std::ptrdiff_t(looked),
                                  [](uint8_t byte) {
                                      return (byte >= 0x20 && byte != 0x7F) || byte == '\t' ||
                                             byte == '\n' || byte == '\r' || byte == '\f';
                                  });
    return text ? "a text file" : "";
}

std::string withByteOffset(const std::string& reason, std::optional<size_t> offset) {
    return offset ? reason + " (at byte " + std::to_string(*offset) + ")" : reason;
}

std::vector<uint8_t> readInputFile(const std::string& path, size_t limit) {
    // Cleared so that the message reports the reason set by this open, not an older one.
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw InputFileError(path, std::nullopt,
                             std::string("cannot open: ") + std::strerror(errno));
    }
    // Read in pieces rather than trusting a size the file system reports: a
    // pipe or a device has none, and a growing file could lie.
    std::vector<uint8_t> bytes;
    uint8_t piece[16384];
    while (bytes.size() <= limit) {
        // With a limit of 20000, the reads ask for 16384 and then 3617 bytes, 20001 in all; the
        // loop then stops, since the size exceeds the limit.
        const size_t wanted = std::min(sizeof piece, limit + 1 - bytes.size());
        const size_t got = std::fread(piece, 1, wanted, file.get());
        bytes.insert(bytes.end(), piece, piece + got);
        // A short read means end of file or an error, which ferror below tells apart.
        if (got < wanted) {
            break;
        }
    }
    if (std::ferror(file.get())) {
        // The offset is the number of bytes read before the failure.
        throw InputFileError(path, bytes.size(),
                             withByteOffset(std::string("cannot read: ") + std::strerror(errno),
                                            bytes.size()));
    }
    return bytes;
}

void checkInputLength(const std::string& path, size_t size, size_t limit, const char* what) {
    if (size > limit) {
        // The offset given is the limit, the first byte beyond what is allowed.
        throw InputFileError(path, limit,
                             withByteOffset("the file is longer than the " + std::to_string(limit) +
                                                " bytes " + what + " may have",
                                            limit));
    }
}

std::vector<uint8_t> readBoundedInputFile(const std::string& path, size_t limit, const char* what) {
    std::vector<uint8_t> bytes = readInputFile(path, limit);
    checkInputLength(path, bytes.size(), limit, what);
    return bytes;
}

}  // namespace Orv
