/*
 * Opens the encoder for an output file: a WAV writer whose header is written up front, with a data
 * size taken from the frame count, or, in builds with codecs, a sound file writer for other kinds.
 * A rate other than kFramesPerSecond wraps the encoder in a resampling writer. open returns an
 * empty string on success and the failure's message otherwise.
 */
#include "render/output_encoder.h"

#include <exception>

#include "io/wav_format.h"
#include "io/wav_writer.h"

#ifdef ORVALY_HAS_CODECS
#include "codecs/resampling_writer.h"
#include "codecs/sound_file_writer.h"
#endif

namespace Orv {

OutputEncoder::OutputEncoder() = default;
OutputEncoder::~OutputEncoder() = default;

std::string OutputEncoder::open(std::FILE* file, const std::string& name,
                                const AudioFileFormat& format, uint64_t fileFrames) {
    if (format.kind == AudioFileKind::kWav) {
        auto wav = std::make_unique<WavWriter>(file, name, format.samples, format.framesPerSecond);
        // The plan has seen that the frames fit one WAV file.
        const uint64_t dataBytes = fileFrames * wavBytesPerFrame(format.samples);
        // The header's data size field is 32 bits; on a failed write the message is returned and
        // encoder_ is left as it was.
        if (!wav->writeHeader(uint32_t(dataBytes))) {
            return wav->failure();
        }
        encoder_ = std::move(wav);
    } else {
#ifdef ORVALY_HAS_CODECS
        auto sound = std::make_unique<SoundFileWriter>(file, name, format);
        if (!sound->open()) {
            return sound->failure();
        }
        encoder_ = std::move(sound);
#else
        return std::string("this build writes WAV files only, not ") +
               audioFileKindTitle(format.kind);
#endif
    }
    if (format.framesPerSecond != kFramesPerSecond) {
#ifdef ORVALY_HAS_CODECS
        try {
            converter_ = std::make_unique<ResamplingWriter>(*encoder_, format.framesPerSecond,
                                                            fileFrames);
        } catch (const std::exception& error) {
            return error.what();
        }
#else
        return "this build writes 44100 Hz files only";
#endif
    }
    return {};
}

}  // namespace Orv
