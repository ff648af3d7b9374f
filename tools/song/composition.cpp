#include "composition.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "notation.h"

namespace Orv::Composition {
namespace {

// ---------------------------------------------------------------------------
// Form, in bars counted from 0. At 170 beats per minute a bar lasts 1.41 s.
//
//   0  intro: hats fade in, plucks and sub-bass
//   6  two bars of drums lead in
//   8  A: the full groove (crash also at 16)
//  24  one bar of build over the dominant: snare roll, rising hats and sub
//  25  B, the drop: pads, high pad, lead and the first boom
//  41  C: the saw bass joins, the lead turns calmer
//  57  D: the sub-bass has gone, second boom, an answering lead tune
//  73  E, the peak: plucks, pads and high line an octave up
//  89  outro: drums, plucks and bass stop on a last boom; pads, lead, high pad
// 103  coda on the tonic; the high pad holds the last D into bar 107
// ---------------------------------------------------------------------------
constexpr uint32_t kDrumsInBar = 6;
constexpr uint32_t kGrooveBar = 8;
constexpr uint32_t kSecondGrooveBar = 16;
constexpr uint32_t kBuildBar = 24;
constexpr uint32_t kDropBar = 25;
constexpr uint32_t kBassBar = 41;
constexpr uint32_t kSubOutBar = 57;
constexpr uint32_t kPeakBar = 73;
constexpr uint32_t kOutroBar = 89;
constexpr uint32_t kCodaBar = 103;
constexpr uint32_t kPhraseBars = 16;

// Position of a bar inside its 16-bar phrase. The intro plays a phrase's
// first half; the phrases then start at bars 8 and 25, and the build bar
// between them belongs to none (it gets kPhraseBars).
constexpr uint32_t phraseBar(uint32_t bar) {
    if (bar < kGrooveBar) {
        return bar;
    }
    if (bar < kBuildBar) {
        return bar - kGrooveBar;
    }
    if (bar == kBuildBar) {
        return kPhraseBars;
    }
    return (bar - kDropBar) % kPhraseBars;
}

constexpr uint8_t n(std::string_view name) {
    return noteNumber(name);
}

uint8_t clampVelocity(int velocity) {
    return static_cast<uint8_t>(std::clamp(velocity, 1, 127));
}

// ---------------------------------------------------------------------------
// Harmony: D minor. Every chord lasts two bars:
//   phrase  Dm Dm Bb Bb F F C C | Dm Dm Bb Bb Gm Gm A A
// the intro plays its first half, the build holds A, and the outro closes
// with Gm A Dm Dm in single bars.
// ---------------------------------------------------------------------------
struct Chord {
    uint8_t bassRoot;                 // sub and saw bass; both sound an octave above the note
    std::array<uint8_t, 3> padMid;    // close position around middle C
    std::array<uint8_t, 3> padHigh;   // an octave up, for the peak
    std::array<uint8_t, 3> padOpen;   // root, fifth and tenth, once the bass is gone
    std::array<uint8_t, 4> pluckLow;  // arpeggio tones, low to high
    std::array<uint8_t, 4> pluckMid;
    std::array<uint8_t, 4> pluckHigh;
};

constexpr Chord kDm{n("D1"),
                    {n("A3"), n("D4"), n("F4")},
                    {n("A4"), n("D5"), n("F5")},
                    {n("D2"), n("A3"), n("F4")},
                    {n("D3"), n("F3"), n("A3"), n("D4")},
                    {n("A3"), n("D4"), n("F4"), n("A4")},
                    {n("D4"), n("F4"), n("A4"), n("D5")}};
constexpr Chord kBb{n("Bb0"),
                    {n("Bb3"), n("D4"), n("F4")},
                    {n("Bb4"), n("D5"), n("F5")},
                    {n("Bb1"), n("F3"), n("D4")},
                    {n("D3"), n("F3"), n("Bb3"), n("D4")},
                    {n("Bb3"), n("D4"), n("F4"), n("Bb4")},
                    {n("D4"), n("F4"), n("Bb4"), n("D5")}};
constexpr Chord kF{n("F0"),
                   {n("A3"), n("C4"), n("F4")},
                   {n("A4"), n("C5"), n("F5")},
                   {n("F2"), n("C4"), n("A4")},
                   {n("F3"), n("A3"), n("C4"), n("F4")},
                   {n("A3"), n("C4"), n("F4"), n("A4")},
                   {n("C4"), n("F4"), n("A4"), n("C5")}};
constexpr Chord kC{n("C1"),
                   {n("G3"), n("C4"), n("E4")},
                   {n("C5"), n("E5"), n("G5")},
                   {n("C2"), n("G3"), n("E4")},
                   {n("E3"), n("G3"), n("C4"), n("E4")},
                   {n("G3"), n("C4"), n("E4"), n("G4")},
                   {n("C4"), n("E4"), n("G4"), n("C5")}};
constexpr Chord kGm{n("G0"),
                    {n("G3"), n("Bb3"), n("D4")},
                    {n("Bb4"), n("D5"), n("G5")},
                    {n("G1"), n("D3"), n("Bb3")},
                    {n("D3"), n("G3"), n("Bb3"), n("D4")},
                    {n("G3"), n("Bb3"), n("D4"), n("G4")},
                    {n("D4"), n("G4"), n("Bb4"), n("D5")}};
constexpr Chord kA{n("A0"),
                   {n("A3"), n("C#4"), n("E4")},
                   {n("A4"), n("C#5"), n("E5")},
                   {n("A1"), n("E3"), n("C#4")},
                   {n("E3"), n("A3"), n("C#4"), n("E4")},
                   {n("A3"), n("C#4"), n("E4"), n("A4")},
                   {n("C#4"), n("E4"), n("A4"), n("C#5")}};

constexpr std::array<const Chord*, kPhraseBars> kPhrase = {&kDm, &kDm, &kBb, &kBb, &kF,  &kF,
                                                           &kC,  &kC,  &kDm, &kDm, &kBb, &kBb,
                                                           &kGm, &kGm, &kA,  &kA};
constexpr std::array<const Chord*, kPhraseBars> kOutroPhrase = {&kDm, &kDm, &kBb, &kBb, &kF,  &kF,
                                                                &kC,  &kC,  &kDm, &kDm, &kBb, &kBb,
                                                                &kGm, &kA,  &kDm, &kDm};

const Chord& chordOf(uint32_t bar) {
    if (bar < kGrooveBar) {
        return *kPhrase[bar];
    }
    if (bar == kBuildBar) {
        return kA;  // the dominant, held under the build
    }
    if (bar < kOutroBar) {
        return *kPhrase[phraseBar(bar)];
    }
    if (bar < kOutroBar + kPhraseBars) {
        return *kOutroPhrase[bar - kOutroBar];
    }
    return kDm;
}

// True for the first bar of a two-bar chord (and for the single build bar).
bool startsChord(uint32_t bar) {
    return bar == kBuildBar || phraseBar(bar) % 2 == 0;
}

// Adds every note of a written line, starting at a bar's downbeat. Notes on a
// downbeat lean in a little, notes on other beats less; "!" and "?" in the
// line accent or soften a note.
void addLine(Score& score, SongTrack track, uint32_t startBar, std::string_view line,
             int baseVelocity) {
    for (const LineNote& note : parseLine(line)) {
        int velocity = baseVelocity;
        if (note.startStep % kStepsPerBar == 0) {
            velocity += 8;
        } else if (note.startStep % 4 == 0) {
            velocity += 3;
        }
        if (note.stress == Stress::kAccent) {
            velocity += 12;
        }
        if (note.stress == Stress::kSoft) {
            velocity -= 16;
        }
        score.add(track, {tickAt(startBar) + note.startStep * kTicksPerStep,
                          note.lengthSteps * kTicksPerStep, note.note, clampVelocity(velocity)});
    }
}

// ---------------------------------------------------------------------------
// Drums: a two-step groove, kick on 1 and the "and" of 3, snare on 2 and 4.
// F the drums' first kick at full strength, K accented kick, k kick, L the
// kick that rings to the bar line; S accented snare, s snare, f fill stroke.
// Levels: at volume 1.1 a full-strength kick alone peaks near 0.78 of full
// scale, so only the entry, over hats, plucks and a clean sub, gets it; in
// the full mix the kick sits near 0.4 and the snare near 0.45, which keeps
// every frame of the song below full scale.
// ---------------------------------------------------------------------------
struct DrumBar {
    std::string_view kick;
    std::string_view snare;
};

constexpr DrumBar kEntryHit{"..F.......k.....", "S...........s..."};
constexpr DrumBar kEntryTurn{"K.k.......k.....", "....s.......s..f"};
constexpr DrumBar kTwoStep{"K.........k.....", "....S.......s..."};
constexpr DrumBar kTwoStepSkip{"K.k.......k.....", "....S.......s..."};
constexpr DrumBar kKickFill{"K.......k.k...k.", "....S.......s..."};   // ends an 8-bar phrase
constexpr DrumBar kSnareFill{"K.........k.....", "....S.......ff.f"};  // ends a 16-bar phrase
constexpr DrumBar kUnderBoom{"..........k.....", "....S.......s..."};  // the boom is the downbeat
constexpr DrumBar kBuildRoll{"............k.k.", "f...f...f.f.ffff"};
constexpr DrumBar kLastBar{"K.........k...L.", "....S.....f..f.."};

// The drums of a bar from kDrumsInBar up to the outro.
const DrumBar& drumBarOf(uint32_t bar) {
    if (bar == kDrumsInBar) {
        return kEntryHit;
    }
    if (bar == kDrumsInBar + 1) {
        return kEntryTurn;
    }
    if (bar == kBuildBar) {
        return kBuildRoll;
    }
    if (bar == kDropBar || bar == kSubOutBar) {
        return kUnderBoom;
    }
    if (bar == kOutroBar - 1) {
        return kLastBar;
    }
    const uint32_t position = phraseBar(bar);
    if (position == 7) {
        return kKickFill;
    }
    if (position == 15) {
        return bar == kBuildBar - 1 ? kTwoStep : kSnareFill;  // the build is the fill there
    }
    return position % 4 == 1 ? kTwoStepSkip : kTwoStep;
}

// The recordings play at their stored rate on note 57.
constexpr uint8_t kRecordingNote = 57;

void writeDrums(Score& score) {
    // An eighth less one tick: a kick an eighth later never meets its own note-off.
    constexpr uint32_t kKickTicks = 2 * kTicksPerStep - 1;
    constexpr uint32_t kBackbeatTicks = 2 * kTicksPerStep;
    constexpr uint32_t kFillTicks = kTicksPerStep;
    for (uint32_t bar = kDrumsInBar; bar < kOutroBar; ++bar) {
        const DrumBar& drums = drumBarOf(bar);
        for (const StepOnset& hit : parseBar(drums.kick)) {
            const bool ringsOut = hit.symbol == 'L';
            const uint32_t length =
                ringsOut ? (kStepsPerBar - hit.step) * kTicksPerStep : kKickTicks;
            const int velocity = hit.symbol == 'F' ? 127 : (hit.symbol == 'k' ? 84 : 92);
            score.add(kKickTrack,
                      {tickAt(bar, hit.step), length, kRecordingNote, clampVelocity(velocity)});
        }
        for (const StepOnset& hit : parseBar(drums.snare)) {
            if (hit.symbol == 'f') {
                // Fill strokes grow towards the end of the bar; the build's roll
                // starts quieter and rises further.
                const int velocity = bar == kBuildBar ? 40 + 4 * static_cast<int>(hit.step)
                                                      : 66 + 2 * static_cast<int>(hit.step);
                score.add(kSnareTrack, {tickAt(bar, hit.step), kFillTicks, kRecordingNote,
                                        clampVelocity(velocity)});
            } else {
                const uint32_t length = std::min(kBackbeatTicks, hit.lengthSteps * kTicksPerStep);
                score.add(kSnareTrack, {tickAt(bar, hit.step), length, kRecordingNote,
                                        clampVelocity(hit.symbol == 'S' ? 102 : 96)});
            }
        }
    }
}

// A crash on each section start, three booms where the music changes most.
void writeCymbalsAndBooms(Score& score) {
    struct Hit {
        uint32_t bar;
        uint8_t velocity;
    };
    // The crash recording lasts about 235 ticks; the last one is cut short so
    // the outro opens on the boom's reverb alone.
    constexpr uint32_t kCrashTicks = 240;
    constexpr uint32_t kLastCrashTicks = 90;
    constexpr Hit kCrashes[] = {{kGrooveBar, 88}, {kSecondGrooveBar, 80}, {kDropBar, 84},
                                {kBassBar, 84},   {kSubOutBar, 84},       {kPeakBar, 96},
                                {kOutroBar, 88}};
    for (const Hit& crash : kCrashes) {
        const uint32_t length = crash.bar == kOutroBar ? kLastCrashTicks : kCrashTicks;
        score.add(kCrashTrack, {tickAt(crash.bar), length, kRecordingNote, crash.velocity});
    }
    // A sixteenth of the kick is enough to excite the long reverb, which
    // otherwise saturates; the boom replaces the kick on its downbeat.
    constexpr Hit kBooms[] = {{kDropBar, 80}, {kSubOutBar, 76}, {kOutroBar, 72}};
    for (const Hit& boom : kBooms) {
        score.add(kBoomTrack, {tickAt(boom.bar), kTicksPerStep, kRecordingNote, boom.velocity});
    }
}

// ---------------------------------------------------------------------------
// Hats: eighths in the intro, then a groove that leaves the snare's beats
// open. c closed on the beat, o open-sounding offbeat, g tight ghost, r the
// build's sixteenths, which rise in pitch and level.
// ---------------------------------------------------------------------------
void writeHats(Score& score) {
    constexpr std::string_view kIntro = "c.o.c.o.c.o.c.o.";
    constexpr std::string_view kDrumsEnter =
        "c...c.o.c.o.c.o.";  // the drums' first kick takes the offbeat
    constexpr std::string_view kDrumsTurn = "c.o.c.o.c.o.c.og";
    constexpr std::string_view kGroove = "c.o...o.c.o...o.";
    constexpr std::string_view kGrooveTurn = "c.o...o.c.o...og";
    constexpr std::string_view kBuild = "rrrrrrrrrrrrrrrr";
    constexpr uint32_t kFadeInBars = 4;
    constexpr uint32_t kFadeInHits = 8 * kFadeInBars;
    uint32_t hitIndex = 0;
    for (uint32_t bar = 0; bar < kOutroBar; ++bar) {
        std::string_view pattern = kIntro;
        if (bar == kDrumsInBar) {
            pattern = kDrumsEnter;
        } else if (bar == kDrumsInBar + 1) {
            pattern = kDrumsTurn;
        } else if (bar == kBuildBar) {
            pattern = kBuild;
        } else if (bar >= kGrooveBar) {
            pattern = phraseBar(bar) % 2 == 0 ? kGroove : kGrooveTurn;
        }
        for (const StepOnset& hit : parseBar(pattern)) {
            uint8_t note = n("A3");  // 57: the recording's own pitch, the fullest hat
            int velocity = 0;
            switch (hit.symbol) {
                case 'c':
                    note = n("C4");
                    velocity = 62;
                    break;
                case 'o': velocity = (hit.step % 8 == 6) ? 96 : 84; break;
                case 'g':
                    note = n("D4");
                    velocity = 50;
                    break;
                case 'r':
                    note = static_cast<uint8_t>(n("A3") + hit.step / 3);  // up to D4, 62
                    velocity = 44 + 5 * static_cast<int>(hit.step);
                    break;
            }
            // The song opens on a fade-in from near silence over four bars.
            if (bar < kFadeInBars) {
                velocity = 2 + (velocity - 2) * static_cast<int>(hitIndex) /
                                   static_cast<int>(kFadeInHits - 1);
            }
            score.add(kHatsTrack,
                      {tickAt(bar, hit.step), kTicksPerStep, note, clampVelocity(velocity)});
            ++hitIndex;
        }
    }
}

// ---------------------------------------------------------------------------
// Plucks: the chord arpeggiated in dotted quarters, which the 1.5-beat echo
// fills in between. Up over the first bar of a chord, down over the second;
// a pickup on the last sixteenth pair at the peak and into new sections.
// ---------------------------------------------------------------------------
void writePlucks(Score& score) {
    // Longer than the 0.1 s decay (about 28 ticks): with sustain 0, a release
    // during the decay would freeze the level instead of ending the note.
    constexpr uint32_t kPluckTicks = 42;
    struct Tone {
        uint32_t step;
        uint32_t firstBarTone;  // index into the arpeggio tones
        uint32_t secondBarTone;
        int velocity;
    };
    constexpr Tone kFigure[] = {{0, 0, 3, 84}, {6, 1, 2, 74}, {12, 2, 1, 70}};
    constexpr Tone kPickup{14, 3, 2, 60};
    for (uint32_t bar = 0; bar < kOutroBar; ++bar) {
        const Chord& chord = chordOf(bar);
        const auto& tones =
            bar < kGrooveBar ? chord.pluckLow : (bar < kPeakBar ? chord.pluckMid : chord.pluckHigh);
        int dynamics = 0;
        if (bar < kGrooveBar) {
            dynamics = -24 + 3 * static_cast<int>(bar);  // grows through the intro
        } else if (bar >= kSubOutBar && bar < kPeakBar) {
            dynamics = -6;
        } else if (bar >= kPeakBar) {
            dynamics = 6;
        }
        const bool pickup =
            bar >= kPeakBar || bar == kBuildBar || bar == kBassBar - 1 || bar == kSubOutBar - 1;
        auto play = [&](const Tone& tone) {
            const uint32_t index = startsChord(bar) ? tone.firstBarTone : tone.secondBarTone;
            score.add(kPlucksTrack, {tickAt(bar, tone.step), kPluckTicks, tones[index],
                                     clampVelocity(tone.velocity + dynamics)});
        };
        for (const Tone& tone : kFigure) {
            play(tone);
        }
        if (pickup) {
            play(kPickup);
        }
    }
}

// ---------------------------------------------------------------------------
// Sub-bass: the chord root under the kick. R root, O octave up, P the fifth
// leading on to the next chord, L the low D that opens a section.
// ---------------------------------------------------------------------------
void writeSubBass(Score& score) {
    constexpr std::string_view kIntroBar = "R.........R.....";
    constexpr std::string_view kFirstBar = "R.....R...R.....";
    constexpr std::string_view kSectionStart = "L.....R...R.....";
    constexpr std::string_view kSecondBar = "R.....O.R.....P.";
    // Over the build: the dominant's arpeggio with its seventh, climbing to
    // the tonic, which the drop answers four octaves lower.
    constexpr std::string_view kBuildRise =
        "A0:4 A1:2 C#2:2 E2:1 A2:1 C#3:1 E3:1 G3:1 A3:1 C#4:1 D4:1";
    constexpr uint32_t kIntroBars = 4;
    for (uint32_t bar = 0; bar < kSubOutBar; ++bar) {
        if (bar == kBuildBar) {
            for (const LineNote& note : parseLine(kBuildRise)) {
                score.add(kSubBassTrack,
                          {tickAt(bar) + note.startStep * kTicksPerStep,
                           note.lengthSteps * kTicksPerStep, note.note,
                           clampVelocity(80 + 3 * static_cast<int>(note.startStep))});
            }
            continue;
        }
        const bool sectionStart = bar == kGrooveBar || bar == kDropBar || bar == kBassBar;
        std::string_view pattern = kIntroBar;
        if (bar >= kIntroBars) {
            pattern = sectionStart ? kSectionStart : (startsChord(bar) ? kFirstBar : kSecondBar);
        }
        const uint8_t root = chordOf(bar).bassRoot;
        for (const StepOnset& hit : parseBar(pattern)) {
            uint8_t note = root;
            int velocity = 104;
            switch (hit.symbol) {
                case 'L':
                    note = n("D0");
                    velocity = 124;
                    break;
                case 'O':
                    note = static_cast<uint8_t>(root + 12);
                    velocity = 92;
                    break;
                case 'P':
                    note = static_cast<uint8_t>(root + 7);
                    velocity = 88;
                    break;
            }
            // Through the intro the sub stays below the gain stage's clipping
            // point (about velocity 68) and sounds clean; it turns dirty with
            // the groove.
            if (bar < kGrooveBar) {
                velocity -= 46;
            }
            uint32_t length = hit.lengthSteps * kTicksPerStep;
            // The sub lets go a tick before bar 57, so the boom there lands clean.
            if (bar == kSubOutBar - 1 && hit.step + hit.lengthSteps == kStepsPerBar) {
                length -= 1;
            }
            score.add(kSubBassTrack,
                      {tickAt(bar, hit.step), length, note, clampVelocity(velocity)});
        }
    }
}

// ---------------------------------------------------------------------------
// Saw bass: a syncopated riff on the root with octave jumps. R root, O, T and
// U one, two and three octaves up. It ends on one low stab at the outro.
// ---------------------------------------------------------------------------
void writeSawBass(Score& score) {
    constexpr std::string_view kRiff = "R..-R.-O.-R..-O-";
    constexpr std::string_view kPhraseEnd = "R..-R.-O.-R.O.T-";
    constexpr std::string_view kOctaveRun =
        "R..-R.-O.-R.OTU.";  // climbs out of the Bb bars at the peak
    constexpr uint32_t kOctaveRunBar = kPeakBar + 11;
    for (uint32_t bar = kBassBar; bar < kOutroBar; ++bar) {
        std::string_view pattern = kRiff;
        if (bar == kOctaveRunBar) {
            pattern = kOctaveRun;
        } else if (bar == kSubOutBar - 1 || bar == kPeakBar - 1) {
            pattern = kPhraseEnd;
        }
        const uint8_t root = chordOf(bar).bassRoot;
        for (const StepOnset& hit : parseBar(pattern)) {
            uint8_t note = root;
            int velocity = hit.step == 0 ? 100 : 92;
            switch (hit.symbol) {
                case 'O':
                    note = static_cast<uint8_t>(root + 12);
                    velocity = 84;
                    break;
                case 'T':
                    note = static_cast<uint8_t>(root + 24);
                    velocity = 88;
                    break;
                case 'U':
                    note = static_cast<uint8_t>(root + 36);
                    velocity = 92;
                    break;
            }
            score.add(kSawBassTrack, {tickAt(bar, hit.step), hit.lengthSteps * kTicksPerStep, note,
                                      clampVelocity(velocity)});
        }
    }
    score.add(kSawBassTrack, {tickAt(kOutroBar), 40, n("D0"), 127});
}

// ---------------------------------------------------------------------------
// Pads in chords: rhythmic stabs with room for the 0.175 s release. X
// accented chord, x chord. The peak voices them an octave up; the outro
// spreads them open over a low root, as the basses have stopped.
// ---------------------------------------------------------------------------
void writePadChords(Score& score) {
    constexpr std::string_view kStabs = "X.-x.-x..-x....-";
    constexpr std::string_view kCalm = "X....-x..-x....-";
    constexpr std::string_view kPeakStabs = "X.-x.-x..-x.-x.-";
    constexpr std::string_view kOutro = "X.......x......-";
    for (uint32_t bar = kDropBar; bar < kCodaBar; ++bar) {
        const Chord& chord = chordOf(bar);
        std::string_view pattern = kStabs;
        const std::array<uint8_t, 3>* voicing = &chord.padMid;
        int dynamics = 0;
        if (bar >= kBassBar && bar < kSubOutBar && phraseBar(bar) % 8 != 7) {
            pattern = kCalm;
        }
        if (bar >= kPeakBar) {
            pattern = kPeakStabs;
            voicing = &chord.padHigh;
            dynamics = 8;
        }
        if (bar >= kOutroBar) {
            pattern = kOutro;
            voicing = &chord.padOpen;
            dynamics = 6;
        }
        for (const StepOnset& stab : parseBar(pattern)) {
            const int velocity = (stab.symbol == 'X' ? 90 : 76) + dynamics;
            for (uint8_t note : *voicing) {
                score.add(kChordsTrack, {tickAt(bar, stab.step), stab.lengthSteps * kTicksPerStep,
                                         note, clampVelocity(velocity)});
            }
        }
    }
    // Coda: the open tonic thins out, root first, down to a bare fifth that
    // lets the high pad's D end the piece.
    const auto& tonic = kDm.padOpen;
    for (uint8_t note : tonic) {
        score.add(kChordsTrack, {tickAt(kCodaBar), 8 * kTicksPerStep, note, 84});
    }
    for (uint8_t note : {tonic[1], tonic[2]}) {
        score.add(kChordsTrack, {tickAt(kCodaBar, 8), 8 * kTicksPerStep, note, 72});
    }
    for (uint8_t note : {n("D3"), n("A3")}) {
        score.add(kChordsTrack, {tickAt(kCodaBar + 1), 17 * kTicksPerStep, note, 64});
    }
}

// ---------------------------------------------------------------------------
// High pad: a slow line above the lead, mostly chord tones, reaching its top
// at the peak and sinking to the last D in the outro.
// ---------------------------------------------------------------------------
constexpr std::string_view kHighLineDrop = R"(
    F5:8 A5:8 | D6:8 C6:4 A5:4 | F5:8 Bb5:8 | D6:8 C6:4 Bb5:4 |
    A5:8 C6:8 | F6:8 E6:4 C6:4 | G5:8 C6:8 | E6:8 D6:4 C6:4 |
    A5:8 F5:8 | D5:8 E5:4 F5:4 | D6:8 Bb5:8 | F5:8 G5:4 A5:4 |
    Bb5:8 G5:8 | D6:8 C6:4 Bb5:4 | C#6:8 A5:8 | E6:8 D6:4 C#6:4 |)";
constexpr std::string_view kHighLineBass = R"(
    D6:8 C6:4 A5:4 | F5:8 A5:8 | D6:8 C6:4 Bb5:4 | F5:8 D5:8 |
    C6:8 A5:4 F5:4 | A5:8 C6:8 | E6:8 D6:4 C6:4 | G5:8 E5:8 |
    F5:8 E5:4 D5:4 | A5:8 D6:8 | F6:8 D6:4 Bb5:4 | D6:8 F6:8 |
    G6:8 F6:4 D6:4 | Bb5:8 D6:8 | E6:8 C#6:4 A5:4 | C#6:8 E6:8 |)";
constexpr std::string_view kHighLineAnswer = R"(
    A5:8 G5:4 F5:4 | D5:8 F5:8 | Bb5:8 A5:4 F5:4 | D5:8 F5:8 |
    C6:8 A5:4 F5:4 | A5:8 C6:8 | E6:8 D6:4 C6:4 | G5:16 |
    F5:8 A5:4 D6:4 | F6:8 E6:4 D6:4 | D6:8 F6:8 | Bb5:8 D6:8 |
    G5:8 Bb5:4 D6:4 | G6:8 F6:4 D6:4 | E6:8 C#6:4 A5:4 | C#6:8 E6:8 |)";
constexpr std::string_view kHighLinePeak = R"(
    D6:8 F6:4 A6:4 | F6:8 E6:4 D6:4 | D6:8 F6:4 Bb6:4! | A6:8 F6:4 D6:4 |
    C6:8 F6:4 A6:4 | G6:8 F6:4 C6:4 | E6:8 G6:4 C6:4 | D6:8 E6:4 G6:4 |
    F6:8 E6:4 D6:4 | A5:8 D6:4 F6:4 | F6:8 D6:4 Bb5:4 | D6:8 F6:4 Bb6:4 |
    G6:8 F6:4 D6:4 | Bb5:8 D6:4 G6:4 | E6:8 C#6:4 A5:4 | C#6:8 E6:4 A6:4 |)";
constexpr std::string_view kHighLineOutro = R"(
    A5:8 F5:8 | D5:8 E5:4 F5:4 | D6:8 Bb5:8 | F5:8 G5:4 F5:4 |
    C6:8 A5:8 | F5:8 G5:4 A5:4 | G5:8 E5:8 | C5:8 D5:4 E5:4 |
    F5:8 D5:8 | A4:8 C5:4 D5:4 | D5:8 Bb4:8 | F4:8 G4:4 A4:4 |
    Bb4:8 G4:8 | A4:8 C#5:4 E5:4 | F4:8 D4:8 | A3:16 |
    D4:31 -:1 |)";

void writePadHigh(Score& score) {
    addLine(score, kHighPadTrack, kDropBar, kHighLineDrop, 74);
    addLine(score, kHighPadTrack, kBassBar, kHighLineBass, 70);
    addLine(score, kHighPadTrack, kSubOutBar, kHighLineAnswer, 76);
    addLine(score, kHighPadTrack, kPeakBar, kHighLinePeak, 86);
    addLine(score, kHighPadTrack, kOutroBar, kHighLineOutro, 90);
}

// ---------------------------------------------------------------------------
// Lead: dotted-quarter phrases that the 1.5-beat echo answers. The drop
// states the tune, the bass section sings it in long notes, the next section
// answers with an off-beat tune, the peak decorates the first, and the outro
// sings it slowly down to the low D.
// ---------------------------------------------------------------------------
constexpr std::string_view kLeadTune = R"(
    A4:6 F4:6 D4:4 | E4:4 F4:4 A4:6 -:2 | D5:6 Bb4:6 F4:4 | G4:4 F4:4 D4:6 -:2 |
    C5:6 A4:6 F4:4 | G4:4 A4:4 C5:6 -:2 | E4:6 G4:6 C5:4 | D5:4 C5:4 G4:4 E4:4 |
    F4:6 A4:6 D5:4 | C5:4 A4:4 F4:6 -:2 | F4:6 Bb4:6 D5:4 | C5:4 Bb4:4 A4:6 -:2 |
    G4:6 Bb4:6 D5:4 | C5:4 Bb4:4 G4:8 | A4:6 C#5:6 E4:4 | E4:4 A4:4 C#5:6 -:2 |)";
constexpr std::string_view kLeadLongNotes = R"(
    D5:12 C5:4 | A4:6 F4:6 A4:4 | Bb4:12 A4:4 | F4:6 D4:6 E4:2? F4:2? |
    A4:12 G4:4 | F4:6 A4:6 C5:4 | E4:12 G4:4 | C5:6 Bb4:6 A4:2? G4:2? |
    A4:12 D5:4 | C5:6 A4:6 F4:4 | D5:12 C5:4 | Bb4:6 F4:6 D4:2? E4:2? |
    G4:12 Bb4:4 | D5:6 C5:6 Bb4:4 | A4:12 E4:4 | C#5:6 E4:6 A4:2? C#5:2? |)";
constexpr std::string_view kLeadAnswer = R"(
    -:2 A4:2 D5:6! C5:2 A4:4 | F4:8 E4:2 D4:6 | -:2 Bb4:2 D5:6! C5:2 Bb4:4 | F4:8 G4:2 A4:6 |
    -:2 A4:2 C5:6! Bb4:2 A4:4 | F4:8 G4:2 A4:6 | -:2 G4:2 C5:6! D5:2 C5:4 | G4:8 E4:8 |
    -:2 A4:2 D5:6! C5:2 A4:4 | F4:8 E4:2 D4:6 | -:2 Bb4:2 D5:6! C5:2 Bb4:4 | F4:8 G4:2 A4:6 |
    -:2 G4:2 Bb4:6! D5:2 C5:4 | Bb4:8 A4:2 G4:6 | -:2 E4:2 A4:6! C#5:2 E4:4 | A4:8 C#5:4 -:4 |)";
constexpr std::string_view kLeadPeak = R"(
    A4:6 F4:6 D4:4 | E4:4 F4:4 A4:4 C5:2? D5:2 | D5:6 Bb4:6 F4:4 | G4:4 F4:4 D4:4 E4:2? F4:2 |
    C5:6 A4:6 F4:4 | G4:4 A4:4 C5:4 D5:2? C5:2 | E4:6 G4:6 C5:4 | D5:4 C5:4 G4:4 E4:4 |
    F4:6 A4:6 D5:4 | C5:4 A4:4 F4:4 G4:2? A4:2 | F4:6 Bb4:6 D5:4 | C5:4 Bb4:4 A4:4 G4:2? A4:2 |
    G4:6 Bb4:6 D5:4 | C5:4 Bb4:4 G4:4 A4:2? Bb4:2 | A4:6 C#5:6 E4:4 | E4:4 A4:4 C#5:6! -:2 |)";
constexpr std::string_view kLeadOutro = R"(
    D5:12 A4:4 | F4:12 -:4 | D5:12 Bb4:4 | F4:12 -:4 |
    C5:12 A4:4 | F4:8 G4:4 A4:4 | G4:12 E4:4 | C4:12 -:4 |
    A4:12 F4:4 | D4:12 -:4 | D5:8 C5:4 Bb4:4 | F4:12 -:4 |
    G4:8 Bb4:4 D5:4 | C#5:12 E4:4 | D4:16 | -:8 A3:8? |
    D3:2 -:14 |)";

void writeLead(Score& score) {
    addLine(score, kLeadTrack, kDropBar, kLeadTune, 90);
    addLine(score, kLeadTrack, kBassBar, kLeadLongNotes, 84);
    addLine(score, kLeadTrack, kSubOutBar, kLeadAnswer, 88);
    addLine(score, kLeadTrack, kPeakBar, kLeadPeak, 96);
    addLine(score, kLeadTrack, kOutroBar, kLeadOutro, 96);
}

}  // namespace

Score composeSong() {
    Score score(kSongTrackCount, kSongTempoBpm);
    writeDrums(score);
    writeCymbalsAndBooms(score);
    writeHats(score);
    writeLead(score);
    writePlucks(score);
    writePadChords(score);
    writePadHigh(score);
    writeSubBass(score);
    writeSawBass(score);
    return score;
}

std::vector<uint8_t> composeSongStream() {
    return composeSong().encode();
}

}  // namespace Orv::Composition
