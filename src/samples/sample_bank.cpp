/*
 * Keeps the bank as a singly linked list of owned entries: addSample pushes each new entry at the
 * head and findSample walks from the head, so the newest entry under an id is the one found. The
 * default constructor fills the list from a single Random, the six basic waves first and then the
 * pad, whose phases continue that same sequence of draws.
 */
#include "samples/sample_bank.h"

#include <utility>

#include "samples/basic_waves.h"
#include "samples/pad_generator.h"
#include "samples/random.h"

namespace Orv {

namespace {
constexpr float kBasicWaveRootHz = 1.0f;
constexpr float kPadRootHz = 110.0f;
constexpr float kPadBandwidthCents = 35.0f;
}  // namespace

// Leaves head null, so findSample returns null for every id until something is added.
SampleBank::SampleBank(EmptyTag) {}

SampleBank::SampleBank() {
    Random random;
    BasicWaves waves = generateBasicWaves(random);
    constexpr uint32_t n = BasicWaves::kLength;
    // This order fixes which entry findSample meets first; keep it.
    addSample(kSineSampleId, kBasicWaveRootHz, n, std::move(waves.sine));
    addSample(kSawSampleId, kBasicWaveRootHz, n, std::move(waves.saw));
    addSample(kSquareSampleId, kBasicWaveRootHz, n, std::move(waves.square));
    addSample(kTriangleSampleId, kBasicWaveRootHz, n, std::move(waves.triangle));
    addSample(kPulseSampleId, kBasicWaveRootHz, n, std::move(waves.pulse));
    addSample(kNoiseSampleId, kBasicWaveRootHz, n, std::move(waves.noise));
    // The pad's phases are the draws after the noise wave's.
    addSample(kPadSampleId, kPadRootHz, kPadLength, generatePadWave(kPadBandwidthCents, random));
}

SampleBank::~SampleBank() {
    // Unlink one entry at a time, so a long list never recurses deeply.
    while (head) {
        // Moving next out before the old head is destroyed leaves that node with an empty next, so
        // each node is freed alone rather than freeing the rest of the list through its own
        // destructor.
        head = std::move(head->next);
    }
}

void SampleBank::addSample(int32_t id, float rootFrequency, uint32_t length,
                           std::unique_ptr<const float[]> data) {
    auto sample = std::make_unique<Sample>();
    sample->rootFrequency = rootFrequency;
    sample->length = length;
    sample->data = std::move(data);
    auto entry = std::make_unique<SampleEntry>();
    entry->id = id;
    entry->sample = std::move(sample);
    entry->next = std::move(head);
    head = std::move(entry);
}

const Sample* SampleBank::findSample(int32_t id) const {
    for (const SampleEntry* entry = head.get(); entry != nullptr; entry = entry->next.get()) {
        if (entry->id == id) {
            return entry->sample.get();
        }
    }
    return nullptr;
}

}  // namespace Orv
