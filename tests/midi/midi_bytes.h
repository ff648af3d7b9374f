#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace Orv::Testing {

// Builds MIDI files byte by byte, for inputs the writer would never make.
class MidiBytes {
public:
    MidiBytes& text(std::string_view chars) {
        bytes.insert(bytes.end(), chars.begin(), chars.end());
        return *this;
    }
    MidiBytes& u16(uint32_t value) { return raw({uint8_t(value >> 8), uint8_t(value)}); }
    MidiBytes& u32(uint32_t value) {
        return raw(
            {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
    }
    MidiBytes& raw(std::initializer_list<uint8_t> values) {
        bytes.insert(bytes.end(), values.begin(), values.end());
        return *this;
    }
    // "MThd", length 6, format, track count, division.
    MidiBytes& header(uint32_t format, uint32_t trackCount, uint32_t division) {
        return text("MThd").u32(6).u16(format).u16(trackCount).u16(division);
    }
    // A track chunk whose length is that of `events`.
    MidiBytes& track(std::initializer_list<uint8_t> events) {
        text("MTrk").u32(uint32_t(events.size()));
        return raw(events);
    }

    std::vector<uint8_t> bytes;
};

}  // namespace Orv::Testing
