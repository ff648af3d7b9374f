#pragma once

#include <cstdint>

namespace Orv {

// The one audio output of the program. Minimal form: it accepts blocks and
// counts them; the WAV file and the sound device join it later.
class AudioOutput {
public:
    static AudioOutput& instance();

    void open();
    // `samples` holds byteCount / 4 interleaved floats, left then right.
    void write(const float* samples, uint32_t byteCount);
    void startPlayback();
    void close();

    bool isOpen = false;

    static inline bool wavMode = false;
    // Data length in bytes that the WAV header declares.
    static inline uint32_t dataSize = 0;
    // Floats given to write since open.
    static inline uint32_t writtenFloats = 0;

private:
    AudioOutput() = default;
};

}  // namespace Orv
