#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "samples/recordings_layout.h"

namespace Orv {

class SampleBank;

// A recording decoded to floats at twice its stored rate.
struct DecodedSample {
    std::unique_ptr<float[]> data;
    uint32_t length = 0;  // twice the block's byte count
};

// Decodes one block of signed 8-bit differences (at least one byte): running
// sums v, doubled in rate by linear interpolation in integers (the last value
// repeated), each divided by 127.
DecodedSample decodeEmbeddedSample(std::span<const uint8_t> bytes);

// Decodes the four recordings from `recordings` (kRecordingBytes long, any
// byte values; recordings_layout.h) in order and adds each to the bank under
// its block's sample id, with root frequency 440 Hz.
void loadRecordings(SampleBank& bank, std::span<const uint8_t> recordings);

// loadRecordings with the built-in recordings.
void loadEmbeddedSamples(SampleBank& bank);

}  // namespace Orv
