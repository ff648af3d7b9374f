/*
 * Encodes interleaved stereo floats through libsndfile onto a stdio file that the caller opened
 * and still owns. Calls go open, then write any number of times, then finish. open flushes the
 * stream and starts the encoder at the descriptor's position. write converts at most 4096 samples
 * at a time into buffers allocated at construction, and finish closes the encoder. The first
 * failure is kept in reason_, stops later writes, and failure() puts it into a message.
 */
#include "codecs/sound_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "base/audio_format.h"
#include "io/wav_format.h"

#ifdef _WIN32
#include <io.h>
#define fileno _fileno
#endif

namespace Orv {

namespace {

// Only WAV with kF32 gets float samples. WAV and FLAC otherwise take 24-bit for kS24 and 16-bit
// for any other sample format, and the lossy kinds ignore the sample format.
int sndfileFormat(const AudioFileFormat& format) {
    const int pcm = format.samples == SampleFormat::kS24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16;
    switch (format.kind) {
        case AudioFileKind::kWav:
            return SF_FORMAT_WAV |
                   (format.samples == SampleFormat::kF32 ? SF_FORMAT_FLOAT : pcm);
        case AudioFileKind::kFlac: return SF_FORMAT_FLAC | pcm;
        case AudioFileKind::kOggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case AudioFileKind::kOggOpus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case AudioFileKind::kMp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return SF_FORMAT_WAV | pcm;
}

// libsndfile's integers are full-scale 32-bit: a 16-bit sample sits in the
// top 16 bits, a 24-bit one in the top 24, and it takes them back exactly.
inline int scaledSample(float x, SampleFormat samples) {
    // The shifts work on uint32_t bit patterns, so a negative sample shifts cleanly: a 16-bit -1
    // becomes 0xFFFF0000, that is -65536.
    return samples == SampleFormat::kS24 ? int(uint32_t(wavSample24(x)) << 8)
                                         : int(uint32_t(int32_t(wavSample(x))) << 16);
}

}  // namespace

SoundFileWriter::SoundFileWriter(std::FILE* file, std::string name, const AudioFileFormat& format)
    : file_(file),
      name_(std::move(name)),
      format_(format),
      integers_(std::make_unique<int[]>(kStagingSamples)),
      floats_(std::make_unique<float[]>(kStagingSamples)) {}

SoundFileWriter::~SoundFileWriter() {
    if (sound_ != nullptr) {
        sf_close(sound_);
    }
}

bool SoundFileWriter::open() {
    if (std::fflush(file_) != 0) {
        return fail("the file cannot be flushed");
    }
    SF_INFO info{};
    info.samplerate = int(format_.framesPerSecond);
    info.channels = int(kChannelsPerFrame);
    info.format = sndfileFormat(format_);
    // SF_FALSE leaves the descriptor open when libsndfile closes, so the FILE stays the caller's
    // to close.
    sound_ = sf_open_fd(fileno(file_), SFM_WRITE, &info, SF_FALSE);
    if (sound_ == nullptr) {
        operation_ = "cannot create";
        return fail(sf_strerror(nullptr));
    }
    return true;
}

void SoundFileWriter::write(std::span<const float> samples) {
    const bool integers = format_.kind == AudioFileKind::kWav || format_.kind == AudioFileKind::kFlac;
    while (!samples.empty() && !failed()) {
        const size_t count = std::min(samples.size(), kStagingSamples);
        sf_count_t written = 0;
        if (integers) {
            for (size_t i = 0; i < count; ++i) {
                integers_[i] = scaledSample(samples[i], format_.samples);
            }
            written = sf_write_int(sound_, integers_.get(), sf_count_t(count));
        } else {
            for (size_t i = 0; i < count; ++i) {
                const float x = samples[i];
                floats_[i] = std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f);
            }
            written = sf_write_float(sound_, floats_.get(), sf_count_t(count));
        }
        if (written != sf_count_t(count)) {
            fail(sf_strerror(sound_));
            return;
        }
        samples = samples.subspan(count);
    }
}

bool SoundFileWriter::finish() {
    if (failed()) {
        return false;
    }
    // Closing writes what the encoder still holds and completes the headers.
    sf_private_tag* sound = sound_;
    // Cleared before closing, so the destructor never closes the handle a second time, even when
    // sf_close fails.
    sound_ = nullptr;
    if (const int error = sf_close(sound); error != 0) {
        return fail(sf_error_number(error));
    }
    return true;
}

bool SoundFileWriter::fail(std::string reason) {
    // Only the first reason is kept. An empty one is replaced, since failed() tests reason_ for
    // emptiness and would otherwise miss the failure.
    if (reason_.empty()) {
        reason_ = reason.empty() ? "the encoder failed" : std::move(reason);
    }
    return false;
}

std::string SoundFileWriter::failure() const {
    return failed() ? operation_ + " " + name_ + ": " + reason_ : std::string();
}

}  // namespace Orv
