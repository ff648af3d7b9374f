#pragma once

#include <memory>
#include <vector>

#include "core/instrument.h"

namespace Orv::Testing {

// An instrument that returns a fixed level while its gate is open and counts
// its hooks, so track and sequencer tests can see what reached each voice.
class ProbeInstrument : public Instrument {
public:
    ProbeInstrument() = default;

    float renderSample() override {
        ++renderCount;
        return gate ? level * gain : 0.0f;
    }

    std::unique_ptr<Instrument> clone() const override {
        return std::unique_ptr<Instrument>(new ProbeInstrument(*this, CloneTag{}));
    }

    void onNoteOn() override {
        ++noteOnCount;
        if (journal != nullptr) journal->push_back(tag);
    }
    void onNoteOff() override { ++noteOffCount; }

    float level = 0.25f;
    int renderCount = 0;
    int noteOnCount = 0;
    int noteOffCount = 0;
    // Optional: note-ons append `tag` here, to observe dispatch order.
    std::vector<int>* journal = nullptr;
    int tag = 0;

private:
    ProbeInstrument(const ProbeInstrument& prototype, CloneTag cloneTag)
        : Instrument(prototype, cloneTag),
          level(prototype.level),
          journal(prototype.journal),
          tag(prototype.tag) {}
};

}  // namespace Orv::Testing
