#pragma once

#include <cstdint>
#include <vector>

namespace Orv::Example {

// "Small hours": eight bars in A minor at 110 beats per minute, written as
// a sequencer would save it (format 1, 480 ticks per quarter note, General
// MIDI programs and drums), so that the default mapping places every part:
// strings, a synth bass, a lead, a pad and a drum kit.
std::vector<uint8_t> smallHoursMidi();

}  // namespace Orv::Example
