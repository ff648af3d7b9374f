#pragma once

#include <cstdint>
#include <memory>
#include <span>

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

// The four recording blocks of 8192, 8192, 16384 and 32768 bytes, back to back.
constexpr uint32_t kRecordingBytes = 65536;

// Decodes the four recordings from `recordings` (kRecordingBytes long, any
// byte values) in order and adds each to the bank as ids 100 to 103 with root
// frequency 440 Hz.
void loadRecordings(SampleBank& bank, std::span<const uint8_t> recordings);

// loadRecordings with the built-in recordings.
void loadEmbeddedSamples(SampleBank& bank);

}  // namespace Orv
