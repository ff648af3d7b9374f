#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "io/audio_file_format.h"
#include "io/sample_writer.h"

namespace Orv {

// The writers between a render and its file: the file's encoder (our WAV
// writer, or a codec library's for the other kinds) and, for a rate other
// than the engine's, the rate converter in front of it.
class OutputEncoder {
public:
    OutputEncoder();
    ~OutputEncoder();
    OutputEncoder(const OutputEncoder&) = delete;
    OutputEncoder& operator=(const OutputEncoder&) = delete;

    // Starts the encoding of `fileFrames` frames at the format's rate onto
    // `file` (open, at its start; `name` for messages): a WAV header is
    // written and flushed, so that an unwritable target shows before any
    // audio. Empty on success, else the message.
    std::string open(std::FILE* file, const std::string& name, const AudioFileFormat& format,
                     uint64_t fileFrames);

    // Where the engine's 44 100 Hz samples go, once open.
    SampleWriter& input() { return converter_ ? *converter_ : *encoder_; }

private:
    std::unique_ptr<SampleWriter> encoder_;
    std::unique_ptr<SampleWriter> converter_;
};

}  // namespace Orv
