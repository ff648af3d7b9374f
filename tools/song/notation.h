#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

// The written form of the song: note names, bar-and-step positions, melodic
// lines and one-bar step patterns.
namespace Orv::Composition {

constexpr uint32_t kTicksPerStep = 24;  // a sixteenth at 96 ticks per beat
constexpr uint32_t kStepsPerBar = 16;   // 4/4
constexpr uint32_t kTicksPerBar = kTicksPerStep * kStepsPerBar;

// Tick of a sixteenth within a bar; bars count from 0.
constexpr uint32_t tickAt(uint32_t bar, uint32_t step = 0) {
    return bar * kTicksPerBar + step * kTicksPerStep;
}

// Note number of a name such as "A4" (69, 440 Hz), "C#5" or "Bb3"; octaves
// change at C, so "C4" is 60 and "B3" is 59.
constexpr uint8_t noteNumber(std::string_view name) {
    constexpr int kSemitoneOfLetter[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') {
        throw std::invalid_argument("note name");
    }
    int semitone = kSemitoneOfLetter[name[0] - 'A'];
    std::size_t next = 1;
    if (name[next] == '#') {
        ++semitone;
        ++next;
    } else if (name[next] == 'b') {
        --semitone;
        ++next;
    }
    if (next + 1 != name.size() || name[next] < '0' || name[next] > '9') {
        throw std::invalid_argument("note octave");
    }
    const int number = 12 * (name[next] - '0' + 1) + semitone;
    if (number < 0 || number > 127) {
        throw std::invalid_argument("note range");
    }
    return static_cast<uint8_t>(number);
}

// How a written note leans against the line's base velocity.
enum class Stress { kNormal, kAccent, kSoft };

// One note of a melodic line, positioned in sixteenths from the line's start.
struct LineNote {
    uint32_t startStep;
    uint32_t lengthSteps;
    uint8_t note;
    Stress stress;
};

// Parses a line of whitespace-separated tokens: "A4:6" is A4 held for six
// sixteenths, "-:2" two sixteenths of rest; a trailing "!" accents a note and
// "?" softens it. "|" marks a bar line and must fall on a multiple of 16
// steps. Throws std::invalid_argument on anything else.
std::vector<LineNote> parseLine(std::string_view text);

// Total length of a line in sixteenths, rests included.
uint32_t lineLengthSteps(std::string_view text);

// One onset of a one-bar step pattern.
struct StepOnset {
    uint32_t step;
    uint32_t lengthSteps;  // the onset's own step plus the '.' steps after it
    char symbol;
};

// Parses one bar of 16 symbols: '.' holds the onset before it (and is
// silence before the first onset or after a rest), '-' is silence, any other
// symbol starts a note and names what it is. Drum patterns, whose strokes
// have fixed lengths, use '.' for every empty step. Throws
// std::invalid_argument unless the bar has exactly 16 symbols.
std::vector<StepOnset> parseBar(std::string_view pattern);

}  // namespace Orv::Composition
