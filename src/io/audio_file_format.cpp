/*
 * Maps audio file kinds to the names, extensions and titles used for them, and says which sample
 * formats and rates each kind stores and what this build can write. Names are looked up in one
 * small table after lowering their letters, so ".OGG" and ".oga" both give Ogg Vorbis. Rate checks
 * compare against fixed lists and return a readable list of the accepted rates only when a rate is
 * refused.
 */
#include "io/audio_file_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace Orv {

namespace {

struct KindName {
    std::string_view name;  // the extension without its dot, and the type name
    AudioFileKind kind;
};

// Searched in order with the first match winning; two names lead to Ogg Vorbis, while
// audioFileExtension gives only ".ogg" back for it.
constexpr std::array kKindNames = {
    KindName{"wav", AudioFileKind::kWav},        KindName{"flac", AudioFileKind::kFlac},
    KindName{"ogg", AudioFileKind::kOggVorbis},  KindName{"oga", AudioFileKind::kOggVorbis},
    KindName{"opus", AudioFileKind::kOggOpus},   KindName{"mp3", AudioFileKind::kMp3},
};

// Opus codes only these rates; MP3 only MPEG-1's, MPEG-2's and MPEG-2.5's.
constexpr std::array<uint32_t, 5> kOpusRates = {8000, 12000, 16000, 24000, 48000};
constexpr std::array<uint32_t, 9> kMp3Rates = {8000,  11025, 12000, 16000, 22050,
                                               24000, 32000, 44100, 48000};

template <size_t kCount>
std::string rateList(const std::array<uint32_t, kCount>& rates) {
    std::string list;
    for (size_t i = 0; i < kCount; ++i) {
        // The first rate gets no separator and the last gets " or ", so the Opus list reads "8000,
        // 12000, 16000, 24000 or 48000".
        list += (i == 0 ? "" : (i + 1 == kCount ? " or " : ", ")) + std::to_string(rates[i]);
    }
    return list;
}

}  // namespace

std::optional<AudioFileKind> audioFileKindNamed(std::string_view name) {
    std::string lowered(name);
    for (char& letter : lowered) {
        // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
        letter = char(std::tolower(static_cast<unsigned char>(letter)));
    }
    for (const KindName& entry : kKindNames) {
        if (entry.name == lowered) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

std::optional<AudioFileKind> audioFileKindOfName(const std::string& path) {
    // Empty without an extension, and for a name like ".hidden".
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension.empty()) {
        return AudioFileKind::kWav;
    }
    // Drops the leading dot; a name ending in a bare dot, such as "song.", leaves an empty name
    // that matches no entry and so gives nothing.
    return audioFileKindNamed(std::string_view(extension).substr(1));
}

const char* audioFileKindTitle(AudioFileKind kind) {
    switch (kind) {
        case AudioFileKind::kWav: return "WAV";
        case AudioFileKind::kFlac: return "FLAC";
        case AudioFileKind::kOggVorbis: return "Ogg Vorbis";
        case AudioFileKind::kOggOpus: return "Opus";
        case AudioFileKind::kMp3: return "MP3";
    }
    // Reached only for a value outside the listed enumerators.
    return "WAV";
}

const char* audioFileExtension(AudioFileKind kind) {
    switch (kind) {
        case AudioFileKind::kWav: return ".wav";
        case AudioFileKind::kFlac: return ".flac";
        case AudioFileKind::kOggVorbis: return ".ogg";
        case AudioFileKind::kOggOpus: return ".opus";
        case AudioFileKind::kMp3: return ".mp3";
    }
    return ".wav";
}

bool audioFileKindIsAvailable(AudioFileKind kind) {
#ifdef ORVALY_HAS_CODECS
    (void)kind;
    return true;
#else
    return kind == AudioFileKind::kWav;
#endif
}

bool audioFileRatesConvert() {
#ifdef ORVALY_HAS_CODECS
    return true;
#else
    return false;
#endif
}

bool audioFileKindHolds(AudioFileKind kind, SampleFormat samples) {
    switch (kind) {
        case AudioFileKind::kWav: return true;
        // FLAC takes the 16- and 24-bit formats but not the float one.
        case AudioFileKind::kFlac: return samples != SampleFormat::kF32;
        default: return false;
    }
}

uint32_t defaultFramesPerSecond(AudioFileKind kind) {
    return kind == AudioFileKind::kOggOpus ? 48000 : kFramesPerSecond;
}

// Kinds other than Opus and MP3 accept any rate here and get the empty string.
std::string ratesRefusedBy(AudioFileKind kind, uint32_t framesPerSecond) {
    if (kind == AudioFileKind::kOggOpus &&
        std::find(kOpusRates.begin(), kOpusRates.end(), framesPerSecond) == kOpusRates.end()) {
        return rateList(kOpusRates);
    }
    if (kind == AudioFileKind::kMp3 &&
        std::find(kMp3Rates.begin(), kMp3Rates.end(), framesPerSecond) == kMp3Rates.end()) {
        return rateList(kMp3Rates);
    }
    return {};
}

}  // namespace Orv
