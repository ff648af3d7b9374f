#include "example_piece.h"

#include <algorithm>
#include <string_view>

#include "midi/midi_file.h"

namespace Orv::Example {

namespace {

using namespace Midi;

constexpr uint16_t kTicksPerQuarter = 480;
constexpr uint32_t kSixteenth = kTicksPerQuarter / 4;
constexpr uint32_t kBar = 16 * kSixteenth;
constexpr uint32_t kBars = 8;

struct Note {
    uint32_t startTick;
    uint32_t lengthTicks;
    uint8_t note;
    uint8_t velocity;
};

// Writes one part: a named track, its program unless it is the drums, and
// its notes in time order, a note-off before a note-on at the same tick.
void writePart(MidiWriter& writer, std::string_view name, uint8_t channel, int program,
               std::vector<Note> notes) {
    struct Event {
        uint32_t tick;
        bool on;
        uint8_t note;
        uint8_t velocity;
    };
    std::vector<Event> events;
    for (const Note& n : notes) {
        events.push_back({n.startTick, true, n.note, n.velocity});
        events.push_back({n.startTick + n.lengthTicks, false, n.note, 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    writer.startTrack();
    writer.trackName(0, name);
    if (program >= 0) {
        writer.programChange(0, channel, uint8_t(program));
    }
    for (const Event& e : events) {
        writer.channelMessage(e.tick, uint8_t((e.on ? kNoteOn : kNoteOff) | channel), e.note,
                              e.velocity);
    }
}

// One chord per bar: Am F C G Am F G E, as three notes around middle C
// and a root for the bass.
struct Chord {
    uint8_t notes[3];
    uint8_t root;
};
constexpr Chord kChords[kBars] = {
    {{57, 60, 64}, 45}, {{57, 60, 65}, 41}, {{55, 60, 64}, 48}, {{55, 59, 62}, 43},
    {{57, 60, 64}, 45}, {{57, 60, 65}, 41}, {{55, 59, 62}, 43}, {{56, 59, 64}, 40},
};

std::vector<Note> strings() {
    std::vector<Note> notes;
    for (uint32_t bar = 0; bar < kBars; ++bar) {
        for (uint8_t note : kChords[bar].notes) {
            notes.push_back({bar * kBar, kBar, note, 70});
        }
    }
    return notes;
}

// Eighths on the root, the octave on the off-beat of beats 2 and 4.
std::vector<Note> bass() {
    std::vector<Note> notes;
    for (uint32_t bar = 0; bar < kBars; ++bar) {
        for (uint32_t eighth = 0; eighth < 8; ++eighth) {
            const bool octave = eighth == 3 || eighth == 7;
            const uint8_t note = uint8_t(kChords[bar].root + (octave ? 12 : 0));
            notes.push_back({bar * kBar + eighth * 2 * kSixteenth, 2 * kSixteenth - 30, note,
                             uint8_t(eighth % 2 == 0 ? 96 : 80)});
        }
    }
    return notes;
}

// The tune enters in bar 3: sixteenths from the bar's start, length, note.
std::vector<Note> lead() {
    struct Written {
        uint32_t bar;
        uint32_t step;
        uint32_t steps;
        uint8_t note;
    };
    static constexpr Written kTune[] = {
        {2, 0, 6, 76},  {2, 6, 2, 74}, {2, 8, 4, 72},  {2, 12, 4, 71}, {3, 0, 6, 74},
        {3, 6, 2, 72},  {3, 8, 8, 71}, {4, 0, 4, 72},  {4, 4, 4, 76},  {4, 8, 4, 81},
        {4, 12, 4, 79}, {5, 0, 6, 77}, {5, 6, 2, 76},  {5, 8, 8, 72},  {6, 0, 4, 74},
        {6, 4, 4, 71},  {6, 8, 4, 79}, {6, 12, 4, 77}, {7, 0, 16, 76},
    };
    std::vector<Note> notes;
    for (const Written& w : kTune) {
        notes.push_back(
            {w.bar * kBar + w.step * kSixteenth, w.steps * kSixteenth - 20, w.note, 92});
    }
    return notes;
}

// A high fifth over the second half.
std::vector<Note> pad() {
    std::vector<Note> notes;
    for (uint32_t bar = 4; bar < kBars; ++bar) {
        notes.push_back({bar * kBar, kBar, uint8_t(kChords[bar].notes[2] + 12), 60});
    }
    return notes;
}

// General MIDI drums on channel 10: kick on 1 and 3, snare on 2 and 4,
// closed hats on the eighths, an open hat closing each bar, and a crash on
// bars 1 and 5.
std::vector<Note> drums() {
    constexpr uint8_t kKick = 36, kSnare = 38, kClosedHat = 42, kOpenHat = 46, kCrash = 49;
    std::vector<Note> notes;
    for (uint32_t bar = 0; bar < kBars; ++bar) {
        const uint32_t start = bar * kBar;
        for (uint32_t beat = 0; beat < 4; ++beat) {
            notes.push_back({start + beat * 4 * kSixteenth, kSixteenth,
                             beat % 2 == 0 ? kKick : kSnare, uint8_t(beat % 2 == 0 ? 110 : 100)});
        }
        for (uint32_t eighth = 0; eighth < 8; ++eighth) {
            notes.push_back({start + eighth * 2 * kSixteenth, kSixteenth / 2,
                             eighth == 7 ? kOpenHat : kClosedHat,
                             uint8_t(eighth % 2 == 0 ? 80 : 60)});
        }
        if (bar % 4 == 0) {
            notes.push_back({start, kBar, kCrash, 90});
        }
    }
    return notes;
}

}  // namespace

std::vector<uint8_t> smallHoursMidi() {
    MidiWriter writer(kTicksPerQuarter);
    writer.startTrack();
    writer.trackName(0, "Small hours");
    writer.tempo(0, 545455);  // 110 beats per minute
    const uint8_t fourFour[] = {4, 2, 24, 8};
    writer.meta(0, 0x58, fourFour);
    writePart(writer, "Strings", 0, 48, strings());  // string ensemble
    writePart(writer, "Bass", 1, 38, bass());        // synth bass
    writePart(writer, "Tune", 2, 80, lead());        // square lead
    writePart(writer, "Pad", 3, 89, pad());          // warm pad
    writePart(writer, "Drums", kDrumChannel, -1, drums());
    return writer.finish();
}

}  // namespace Orv::Example
