# Turns the committed content files into one constant byte array: the four
# recording blocks followed directly by the song event stream.
#   cmake -DRECORDINGS=... -DSONG=... -DOUTPUT=... -P embed_content.cmake
# The recordings' size is checked by the compiler, against the one layout in
# samples/recordings_layout.h.

file(SIZE "${RECORDINGS}" recordings_size)
file(SIZE "${SONG}" song_size)

set(body "")
foreach(input "${RECORDINGS}" "${SONG}")
  file(READ "${input}" hex HEX)
  # 16 bytes a line.
  string(REGEX REPLACE "(................................)" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND body "${hex}\n")
endforeach()

math(EXPR total "${recordings_size} + ${song_size}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${RECORDINGS} and ${SONG}; do not edit.
#include <cstddef>
#include <cstdint>
#include <span>

#include \"samples/recordings_data.h\"
#include \"samples/recordings_layout.h\"
#include \"song/song_data.h\"

namespace Orv {
namespace {
constexpr std::size_t kRecordingsFileBytes = ${recordings_size};
static_assert(kRecordingsFileBytes == kRecordingBytes,
              \"${RECORDINGS} holds ${recordings_size} bytes, not the four recording blocks of recordings_layout.h\");
constexpr std::size_t kSongBytes = ${song_size};
alignas(16) const uint8_t kContent[${total}] = {
${body}};
}  // namespace

std::span<const uint8_t> embeddedRecordingBytes() { return {kContent, kRecordingsFileBytes}; }
std::span<const uint8_t> builtInSongStream() { return {kContent + kRecordingsFileBytes, kSongBytes}; }
}  // namespace Orv
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
