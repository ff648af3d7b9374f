#include "player/audio_output.h"

namespace Orv {

AudioOutput& AudioOutput::instance() {
    static AudioOutput output;
    return output;
}

void AudioOutput::open() { isOpen = true; }

void AudioOutput::write(const float*, uint32_t byteCount) { writtenFloats += byteCount / 4; }

void AudioOutput::startPlayback() {}

void AudioOutput::close() {
    writtenFloats = 0;
    isOpen = false;
}

}  // namespace Orv
