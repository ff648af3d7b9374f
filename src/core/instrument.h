#pragma once

#include <cstdint>
#include <memory>

#include "parameters/parametrable.h"

namespace Orv {

// Abstract voice: turns a note into a frequency, holds the note's velocity
// gain and the gate, and carries the glide that the owning track advances
// every frame. Concrete instruments produce the samples.
class Instrument : public Parametrable {
public:
    enum Parameter : uint32_t {
        kGlideSeconds,
        kTuneSemitones,
        kInstrumentParameterCount = 6,  // indices 2..5 belong to the concrete instrument
    };

    struct CloneTag {};

    // Sets the target pitch and gain, opens the gate and calls onNoteOn.
    // currentFrequency is left to the track's next renderFrame.
    void noteOn(int32_t note, float gain);

    // Next mono sample; advances the voice by one frame.
    virtual float renderSample() = 0;
    // A new voice of the same class reading this one's parameter values.
    virtual std::unique_ptr<Instrument> clone() const = 0;
    virtual void onNoteOn() {}
    virtual void onNoteOff() {}
    // Ends the voice at once, without its release: for "all sound off". An
    // instrument without an envelope of its own only closes its gate.
    virtual void silence() {
        gate = false;
        onNoteOff();
    }

    // Adds the next frames samples to sum[0..frames), each rounded to float
    // as it is added: what frames calls of renderSample give, for a voice
    // whose currentFrequency stays as it is (no glide running). A concrete
    // instrument overrides it with a loop free of virtual calls.
    virtual void addBlock(float* sum, uint32_t frames);
    // addBlock of voices[v] into sums[v] for v from 0 to count: where several
    // voices share a sum, each frame takes them in the order given. Every
    // voice is of this one's class and meets addBlock's terms. A concrete
    // instrument may override it to render the voices side by side.
    virtual void addBlocks(Instrument* const* voices, float* const* sums, int count,
                           uint32_t frames);
    // True when renderSample would return +0 and change nothing, now and
    // until the next note-on.
    virtual bool isSilent() const { return false; }

    float previousFrequency = 0.0f;  // Hz, where a glide starts
    float targetFrequency = 0.0f;    // Hz, the current note
    float currentFrequency = 0.0f;   // Hz, for the frame being rendered
    float gain = 0.0f;               // velocity gain of the current note
    bool gate = false;
    bool glide = false;
    float glideProgress = 1.0f;  // 0 at the start of a glide, 1 at its target

protected:
    Instrument();
    Instrument(const Instrument& prototype, CloneTag);
};

}  // namespace Orv
