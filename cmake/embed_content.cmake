# Turns the committed content files into one constant byte array: the four
# recording blocks followed directly by the song event stream.
#   cmake -DRECORDINGS=... -DSONG=... -DOUTPUT=... -P embed_content.cmake

file(SIZE "${RECORDINGS}" recordings_size)
if(NOT recordings_size EQUAL 65536)
  message(FATAL_ERROR "${RECORDINGS} holds ${recordings_size} bytes; the four recordings take 65536")
endif()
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
#include \"song/song_data.h\"

namespace Orv {
namespace {
constexpr std::size_t kRecordingBytes = ${recordings_size};
constexpr std::size_t kSongBytes = ${song_size};
alignas(16) const uint8_t kContent[${total}] = {
${body}};
}  // namespace

std::span<const uint8_t> embeddedRecordingBytes() { return {kContent, kRecordingBytes}; }
std::span<const uint8_t> builtInSongStream() { return {kContent + kRecordingBytes, kSongBytes}; }
}  // namespace Orv
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
