# Turns the committed content files into constant data: one byte array of
# the four recording blocks followed directly by the song event stream, and
# the texts of the song's set-up file and of the General MIDI set-up file.
#   cmake -DRECORDINGS=... -DSONG=... -DSETUP=... -DGM_SETUP=... -DOUTPUT=...
#         -P embed_content.cmake
# The recordings' size is checked by the compiler, against the one layout in
# samples/recordings_layout.h.

file(SIZE "${RECORDINGS}" recordings_size)
file(SIZE "${SONG}" song_size)

# The bytes of a file as C initialisers, 16 a line.
function(initialisers input out)
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "(................................)" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

set(body "")
foreach(input "${RECORDINGS}" "${SONG}")
  initialisers("${input}" hex)
  string(APPEND body "${hex}\n")
endforeach()
file(SIZE "${SETUP}" setup_size)
initialisers("${SETUP}" setup_body)
file(SIZE "${GM_SETUP}" gm_setup_size)
initialisers("${GM_SETUP}" gm_setup_body)

math(EXPR total "${recordings_size} + ${song_size}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${RECORDINGS}, ${SONG}, ${SETUP} and ${GM_SETUP}; do not edit.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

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
constexpr std::size_t kSetUpBytes = ${setup_size};
// Bytes, so that UTF-8 above 0x7f needs no narrowing; a 0 ends the text.
alignas(16) const uint8_t kSetUpText[kSetUpBytes + 1] = {
${setup_body}0x00};
constexpr std::size_t kGmSetUpBytes = ${gm_setup_size};
alignas(16) const uint8_t kGmSetUpText[kGmSetUpBytes + 1] = {
${gm_setup_body}0x00};
}  // namespace

std::span<const uint8_t> embeddedRecordingBytes() { return {kContent, kRecordingsFileBytes}; }
std::span<const uint8_t> builtInSongStream() { return {kContent + kRecordingsFileBytes, kSongBytes}; }
std::string_view builtInSetUpText() { return {reinterpret_cast<const char*>(kSetUpText), kSetUpBytes}; }
std::string_view gmSetUpText() { return {reinterpret_cast<const char*>(kGmSetUpText), kGmSetUpBytes}; }
}  // namespace Orv
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
