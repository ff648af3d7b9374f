#include "samples/embedded_samples.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "samples/recordings_data.h"
#include "samples/sample_bank.h"

namespace Orv {

namespace {

// Root 440 Hz with the playback step 2 * f / root: note 57 (220 Hz) plays a
// recording at one decoded value per frame, the rate it was decoded to.
constexpr float kRecordingRootHz = 440.0f;

float scaled(int32_t doubledValue) {
    return static_cast<float>(double(doubledValue) / 127.0);
}

}  // namespace

DecodedSample decodeEmbeddedSample(std::span<const uint8_t> bytes) {
    const auto n = static_cast<uint32_t>(bytes.size());
    DecodedSample decoded;
    decoded.length = 2 * n;
    decoded.data = std::make_unique<float[]>(decoded.length);
    float* out = decoded.data.get();

    // The stored data keeps every running value, doubled value and sum of
    // two neighbours within 8 bits; int32_t has room for any block anyway.
    int32_t value = static_cast<int8_t>(bytes[0]);
    for (uint32_t i = 1; i < n; ++i) {
        const int32_t nextValue = value + static_cast<int8_t>(bytes[i]);
        out[2 * i - 2] = scaled(2 * value);
        out[2 * i - 1] = scaled(value + nextValue);  // half-way
        value = nextValue;
    }
    out[2 * n - 2] = scaled(2 * value);
    out[2 * n - 1] = scaled(2 * value);
    return decoded;
}

void loadRecordings(SampleBank& bank, std::span<const uint8_t> recordings) {
    if (recordings.size() != kRecordingBytes) {
        throw std::invalid_argument("the recordings must be " + std::to_string(kRecordingBytes) +
                                    " bytes");
    }
    for (const RecordingBlock& block : kRecordingBlocks) {
        DecodedSample decoded =
            decodeEmbeddedSample(recordings.subspan(block.offsetBytes, block.lengthBytes));
        bank.addSample(block.sampleId, kRecordingRootHz, decoded.length, std::move(decoded.data));
    }
}

void loadEmbeddedSamples(SampleBank& bank) {
    loadRecordings(bank, embeddedRecordingBytes());
}

}  // namespace Orv
