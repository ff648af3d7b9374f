// Compares a host's export of the plugin with orvaly-render's render of the
// same file, both 32-bit float stereo WAV files: the export must hold the
// render's floats bit for bit from its first frame for the render's whole
// length (the host compensated the plugin's latency); what follows, the
// tails the render leaves out, is not compared.
//
//   float_wav_check EXPORT.wav RENDER.wav
//
// Prints the frames compared, or the first that differs and the offset at
// which the first sound of each lies; exits 1 when they differ.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

uint32_t littleEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// The samples of a float WAV file's data chunk, or none with a message.
std::optional<std::vector<float>> readFloatWav(const char* path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        std::fprintf(stderr, "%s: not a WAV file\n", path);
        return std::nullopt;
    }
    constexpr uint16_t kFloatFormat = 3;
    bool isFloat = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = littleEndian32(bytes.data() + at + 4);
        const uint8_t* body = bytes.data() + at + 8;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            isFloat = (body[0] | body[1] << 8) == kFloatFormat && body[2] == 2 && body[14] == 32;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            if (!isFloat) {
                std::fprintf(stderr, "%s: not 32-bit float stereo\n", path);
                return std::nullopt;
            }
            const std::size_t count = std::min<std::size_t>(size, bytes.size() - at - 8) / 4;
            std::vector<float> samples(count);
            std::memcpy(samples.data(), body, count * 4);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    std::fprintf(stderr, "%s: no data chunk\n", path);
    return std::nullopt;
}

std::size_t firstSoundFrame(const std::vector<float>& samples) {
    std::size_t i = 0;
    while (i < samples.size() && samples[i] == 0.0f) ++i;
    return i / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s EXPORT.wav RENDER.wav\n", argv[0]);
        return 2;
    }
    const std::optional<std::vector<float>> exported = readFloatWav(argv[1]);
    const std::optional<std::vector<float>> rendered = readFloatWav(argv[2]);
    if (!exported || !rendered) {
        return 2;
    }
    const std::size_t frames = rendered->size() / 2;
    if (exported->size() < rendered->size()) {
        std::printf("the export holds %zu frames, the render %zu\n", exported->size() / 2, frames);
        return 1;
    }
    for (std::size_t i = 0; i < rendered->size(); ++i) {
        // Bits, not values: +0 and -0 differ, and so would two NaNs.
        if (std::memcmp(&(*exported)[i], &(*rendered)[i], sizeof(float)) != 0) {
            std::size_t differing = 0;
            for (std::size_t j = i; j < rendered->size(); ++j) {
                differing += std::memcmp(&(*exported)[j], &(*rendered)[j], sizeof(float)) != 0;
            }
            std::printf(
                "first difference at frame %zu of %zu (%s: export %.9g, render %.9g); %zu of "
                "%zu samples differ; first sound at frame %zu in the export, %zu in the render\n",
                i / 2, frames, i % 2 == 0 ? "left" : "right", double((*exported)[i]),
                double((*rendered)[i]), differing, rendered->size(), firstSoundFrame(*exported),
                firstSoundFrame(*rendered));
            return 1;
        }
    }
    std::printf("%zu frames identical\n", frames);
    return 0;
}
