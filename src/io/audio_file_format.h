#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/audio_format.h"
#include "io/wav_format.h"

namespace Orv {

// The kinds of audio file the programs write. WAV is written by our own
// encoder on every platform; the others go through a codec library, in the
// builds that have it (audioFileKindIsAvailable).
enum class AudioFileKind { kWav, kFlac, kOggVorbis, kOggOpus, kMp3 };

// What an output file holds: its kind, its sample format (WAV and FLAC
// only: the lossy kinds encode the floats themselves), and its rate.
struct AudioFileFormat {
    AudioFileKind kind = AudioFileKind::kWav;
    SampleFormat samples = SampleFormat::kS16;
    uint32_t framesPerSecond = kFramesPerSecond;
};

// The rates any output may have, in frames per second.
inline constexpr uint32_t kMinOutputFramesPerSecond = 8000;
inline constexpr uint32_t kMaxOutputFramesPerSecond = 192000;

// The kind that a file's name asks for by its extension, letter case aside
// (.wav, .flac, .ogg or .oga, .opus, .mp3); WAV for a name without one (a
// device, a pipe); nothing for an extension of no kind the programs write.
std::optional<AudioFileKind> audioFileKindOfName(const std::string& path);
// The kind a type name gives: wav, flac, ogg, opus, mp3.
std::optional<AudioFileKind> audioFileKindNamed(std::string_view name);

// For messages: "WAV", "FLAC", "Ogg Vorbis", "Opus", "MP3".
const char* audioFileKindTitle(AudioFileKind kind);
// The extension of files named after their songs: ".wav", ".flac", ...
const char* audioFileExtension(AudioFileKind kind);

// Whether this build can write the kind: WAV always, the others where the
// codec library was found.
bool audioFileKindIsAvailable(AudioFileKind kind);
// Whether this build converts the engine's rate to others.
bool audioFileRatesConvert();

// Whether the kind stores samples of the format (WAV all three, FLAC 16-
// and 24-bit, the lossy kinds none).
bool audioFileKindHolds(AudioFileKind kind, SampleFormat samples);
// Whether the kind stores integer samples that clip at full scale; a lossy
// file's decoder clips its floats there too. Only float WAV keeps them.
inline bool audioFileClips(const AudioFileFormat& format) {
    return !(format.kind == AudioFileKind::kWav && format.samples == SampleFormat::kF32);
}

// The rate a file of the kind gets when none is asked for: the engine's
// own, except for Opus, which knows no 44 100 Hz and is 48 000 Hz.
uint32_t defaultFramesPerSecond(AudioFileKind kind);
// Empty when the kind stores the rate, else the rates it does store, for a
// message ("8000, 12000, 16000, 24000 or 48000").
std::string ratesRefusedBy(AudioFileKind kind, uint32_t framesPerSecond);

}  // namespace Orv
