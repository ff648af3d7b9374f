#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "io/audio_file_format.h"
#include "io/sample_writer.h"

struct sf_private_tag;

namespace Orv {

// Writes FLAC, Ogg Vorbis, Opus and MP3 (and WAV, though our own WavWriter
// writes that) through libsndfile, onto an open file. FLAC's integer
// samples are made by the WAV encoder's rule (wavSample, wavSample24), so
// a FLAC file decodes to exactly the samples of the WAV file of its format.
// The lossy encoders take the floats clamped to full scale, where their
// decoders would clip them anyway. Nothing allocates after open.
class SoundFileWriter final : public SampleWriter {
public:
    // `name` names the destination in failure messages.
    SoundFileWriter(std::FILE* file, std::string name, const AudioFileFormat& format);
    ~SoundFileWriter() override;
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    // Starts the encoder on the file's descriptor, from where the stream
    // stands. False, with failure() saying why, when it cannot.
    bool open();

    void write(std::span<const float> samples) override;
    bool finish() override;
    bool failed() const override { return !reason_.empty(); }
    std::string failure() const override;

private:
    bool fail(std::string reason);

    static constexpr size_t kStagingSamples = 4096;

    std::FILE* file_;
    std::string name_;
    AudioFileFormat format_;
    sf_private_tag* sound_ = nullptr;
    std::string operation_ = "cannot write";
    std::string reason_;
    std::unique_ptr<int[]> integers_;
    std::unique_ptr<float[]> floats_;
};

}  // namespace Orv
