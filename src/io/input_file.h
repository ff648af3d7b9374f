#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orv {

// An input file that cannot be used: "<path>: <detail>", the detail ending
// in "(at byte N)" when the problem has an offset.
class InputFileError : public std::runtime_error {
public:
    InputFileError(const std::string& path, std::optional<size_t> offset,
                   const std::string& detail);
    std::optional<size_t> offset() const { return offset_; }

private:
    std::optional<size_t> offset_;
};

// "<reason> (at byte N)", or the reason alone without an offset.
std::string withByteOffset(const std::string& reason, std::optional<size_t> offset);

// Reads the file's first `limit` + 1 bytes at most, so that the caller can
// tell a file longer than `limit` without reading all of it. Throws
// InputFileError when the file cannot be opened or read.
std::vector<uint8_t> readInputFile(const std::string& path, size_t limit);

// Refuses a file of `size` bytes (as readInputFile read it) beyond `limit`
// with an InputFileError that says the limit is that of `what`.
void checkInputLength(const std::string& path, size_t size, size_t limit, const char* what);

// What a file is by its first bytes when they show a kind that no program
// here reads as a song: "a WAV file" (RIFF, WAVE) or "a text file" (nothing
// but printable characters, tabs and line ends in its first 512 bytes).
// Empty when they tell nothing of the sort.
std::string foreignFileKind(std::span<const uint8_t> bytes);

// readInputFile, refusing a file longer than `limit` with an InputFileError
// that says the limit is that of `what` ("a song stream").
std::vector<uint8_t> readBoundedInputFile(const std::string& path, size_t limit, const char* what);

}  // namespace Orv
