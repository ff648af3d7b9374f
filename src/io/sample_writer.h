#pragma once

#include <span>
#include <string>

namespace Orv {

// Where a render's samples go: interleaved stereo floats, left then right,
// in order, to an encoder (a WAV file, a compressed file, a rate converter
// in front of one). Errors are sticky: after the first failure writes do
// nothing, and finish and failure report it.
class SampleWriter {
public:
    virtual ~SampleWriter() = default;
    virtual void write(std::span<const float> samples) = 0;
    // Completes the stream; true when every sample reached the destination.
    virtual bool finish() = 0;
    virtual bool failed() const = 0;
    // "cannot write <name>: <reason>" for the first failure; empty if none.
    virtual std::string failure() const = 0;
};

}  // namespace Orv
