#pragma once

#include <cstdint>
#include <memory>

#include "samples/sample_ids.h"

namespace Orv {

// One wave. Immutable once added to a bank; voices keep plain pointers to it.
struct Sample {
    // A voice at frequency f advances 2 * f / rootFrequency samples per frame.
    float rootFrequency = 0.0f;
    uint32_t length = 0;  // number of values in data
    std::unique_ptr<const float[]> data;
};

// One node of the bank's list, newest first.
struct SampleEntry {
    int32_t id = 0;
    std::unique_ptr<Sample> sample;
    std::unique_ptr<SampleEntry> next;  // the entry added before this one
};

// The keyed store of every wave the instruments play. The bank owns entries,
// samples and their data; nothing is ever removed.
class SampleBank {
public:
    struct EmptyTag {};

    // Generates the six basic one-cycle waves, then the pad, and adds them.
    // Draws 175 172 values from nextRandom (noise first, then pad phases).
    SampleBank();
    // A bank with no entries, for callers that fill it themselves.
    explicit SampleBank(EmptyTag);
    ~SampleBank();

    SampleBank(const SampleBank&) = delete;
    SampleBank& operator=(const SampleBank&) = delete;

    // Keeps data itself, without copying. A repeated id is accepted and
    // shadows the older entry.
    void addSample(int32_t id, float rootFrequency, uint32_t length,
                   std::unique_ptr<const float[]> data);

    // The most recently added sample under id, or null.
    const Sample* findSample(int32_t id) const;

    std::unique_ptr<SampleEntry> head;  // most recently added entry
};

}  // namespace Orv
