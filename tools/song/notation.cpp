/*
 * Reads the song's written notation: melodic lines of name:length tokens become LineNotes
 * positioned in sixteenths, and 16-symbol bar patterns become StepOnsets. parseLine and
 * lineLengthSteps share forEachToken for splitting and parseSteps for the length after the colon,
 * so both reject the same malformed lengths. parseBar works symbol by symbol and needs neither.
 */
#include "notation.h"

#include <charconv>
#include <string>

namespace Orv::Composition {
namespace {

// Calls visit(token) for each whitespace-separated token of text.
template <typename Visit>
void forEachToken(std::string_view text, Visit visit) {
    std::size_t position = 0;
    while (position < text.size()) {
        // Only spaces and newlines separate tokens; a tab stays inside a token.
        while (position < text.size() && (text[position] == ' ' || text[position] == '\n')) {
            ++position;
        }
        std::size_t end = position;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n') {
            ++end;
        }
        // Trailing separators leave end equal to position, so no empty token is ever visited,
        // which is why callers may call back() on every token.
        if (end > position) {
            visit(text.substr(position, end - position));
        }
        position = end;
    }
}

// Accepts only a full run of decimal digits with a nonzero value: "6" gives 6, while "", "0",
// "+6", "6x" or a value past uint32 all throw, quoting the whole token.
uint32_t parseSteps(std::string_view digits, std::string_view token) {
    uint32_t steps = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), steps);
    if (error != std::errc() || end != digits.data() + digits.size() || steps == 0) {
        throw std::invalid_argument("bad length in token '" + std::string(token) + "'");
    }
    return steps;
}

}  // namespace

std::vector<LineNote> parseLine(std::string_view text) {
    std::vector<LineNote> notes;
    // Running position in sixteenths from the line's start; rests advance it without adding a
    // note.
    uint32_t step = 0;
    forEachToken(text, [&](std::string_view token) {
        if (token == "|") {
            // Example: in "A4:6 -:2 C5:8 |" the bar line comes at step 16 and passes, leaving
            // notes at steps 0 and 8; "A4:6 |" throws at step 6.
            if (step % kStepsPerBar != 0) {
                throw std::invalid_argument("bar line at step " + std::to_string(step) + " in '" +
                                            std::string(text) + "'");
            }
            return;
        }
        Stress stress = Stress::kNormal;
        std::string_view body = token;
        // A lone "!" or "?" leaves an empty body, which then fails the colon check below.
        if (body.back() == '!' || body.back() == '?') {
            stress = body.back() == '!' ? Stress::kAccent : Stress::kSoft;
            body.remove_suffix(1);
        }
        const std::size_t colon = body.find(':');
        if (colon == std::string_view::npos) {
            throw std::invalid_argument("token without length '" + std::string(token) + "'");
        }
        const std::string_view name = body.substr(0, colon);
        const uint32_t length = parseSteps(body.substr(colon + 1), token);
        // A rest only moves the step on; every other name must parse as a note or noteNumber
        // throws.
        if (name != "-") {
            notes.push_back({step, length, noteNumber(name), stress});
        }
        step += length;
    });
    return notes;
}

// Sums every length after a colon, rests included, without checking note names or where bar lines
// fall.
uint32_t lineLengthSteps(std::string_view text) {
    uint32_t steps = 0;
    forEachToken(text, [&](std::string_view token) {
        if (token == "|") {
            return;
        }
        std::string_view body = token;
        if (body.back() == '!' || body.back() == '?') {
            body.remove_suffix(1);
        }
        const std::size_t colon = body.find(':');
        if (colon == std::string_view::npos) {
            throw std::invalid_argument("token without length '" + std::string(token) + "'");
        }
        steps += parseSteps(body.substr(colon + 1), token);
    });
    return steps;
}

std::vector<StepOnset> parseBar(std::string_view pattern) {
    if (pattern.size() != kStepsPerBar) {
        throw std::invalid_argument("a bar has 16 steps: '" + std::string(pattern) + "'");
    }
    std::vector<StepOnset> onsets;
    // False before the first onset and after a '-', so a '.' there adds no length.
    bool sounding = false;
    for (uint32_t step = 0; step < kStepsPerBar; ++step) {
        const char symbol = pattern[step];
        if (symbol == '.') {
            if (sounding) {
                ++onsets.back().lengthSteps;
            }
        } else if (symbol == '-') {
            sounding = false;
        } else {
            // Example: "x...-x.........." gives x at step 0 for 4 steps and x at step 5 for 11
            // steps.
            onsets.push_back({step, 1, symbol});
            sounding = true;
        }
    }
    return onsets;
}

}  // namespace Orv::Composition
