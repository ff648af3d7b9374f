#pragma once

#include <cstdint>
#include <vector>

namespace Orv::Testing {

// Writes song streams by hand: header, then one block per track.
class StreamBuilder {
public:
    StreamBuilder(int32_t trackCount, int32_t tempo) {
        i32(trackCount);
        i32(tempo);
    }

    StreamBuilder& track(int32_t eventCount) {
        i32(eventCount);
        return *this;
    }
    StreamBuilder& noteOn(uint16_t delta, uint8_t note, uint8_t velocity) {
        bytes.push_back(1);
        u16(delta);
        bytes.push_back(note);
        bytes.push_back(velocity);
        return *this;
    }
    StreamBuilder& event(uint8_t type, uint16_t delta, uint8_t note) {
        bytes.push_back(type);
        u16(delta);
        bytes.push_back(note);
        return *this;
    }
    StreamBuilder& noteOff(uint16_t delta, uint8_t note) { return event(0, delta, note); }

    std::vector<uint8_t> bytes;

private:
    void u16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void i32(int32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
};

}  // namespace Orv::Testing
