/*
 * Scans a parsed MIDI file once to fill in the report's track names, its per-channel Sources, and
 * the counts of events the import skips. Each track accumulates into one Source per channel. When
 * a track ends, its name and the channels that struck notes are appended, so report.sources comes
 * out ordered by track and then by channel. Track names pass through displayText, which checks the
 * whole name for UTF-8 before choosing how to copy it.
 */
#include "midi/import_sources.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace Orv::Midi {

namespace {

// Appends the UTF-8 bytes of a code point below U+10000.
void appendUtf8(std::string& out, uint32_t codePoint) {
    // Example: 0xE9 takes the two-byte form, 0xC0 | 0x03 then 0x80 | 0x29, giving 0xC3 0xA9.
    if (codePoint < 0x80) {
        out.push_back(char(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(char(0xC0 | codePoint >> 6));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(char(0xE0 | codePoint >> 12));
        out.push_back(char(0x80 | (codePoint >> 6 & 0x3F)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    }
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = uint8_t(text[i]);
        // The lead byte sets the sequence length. 0xC0 and 0xC1, 0xF5 and above, and stray
        // continuation bytes all give 0 and fail.
        const std::size_t length = byte < 0x80                             ? 1
                                   : (byte & 0xE0) == 0xC0 && byte >= 0xC2 ? 2
                                   : (byte & 0xF0) == 0xE0                 ? 3
                                   : (byte & 0xF8) == 0xF0 && byte <= 0xF4 ? 4
                                                                           : 0;
        // A sequence cut off by the end of the text also fails; an empty text is valid.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((uint8_t(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// A name from a file as text for the terminal: UTF-8 as it is; anything else
// is read as the Windows code page most sequencers wrote (Latin-1 with
// typographic marks from 0x80 to 0x9F). Control characters become spaces,
// so a name keeps to its line.
std::string displayText(std::string_view bytes) {
    // Windows-1252 from 0x80 to 0x9F; U+FFFD where it defines nothing.
    static constexpr uint16_t kWindows1252[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026,
                                                  0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
                                                  0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018,
                                                  0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD,
                                                  0x017E, 0x0178};
    // The choice is made once for the whole name, so a valid UTF-8 name is never mixed with
    // byte-by-byte translation.
    const bool utf8 = isUtf8(bytes);
    std::string out;
    for (const char c : bytes) {
        const auto byte = uint8_t(c);
        // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so turning control
        // characters into spaces never splits a sequence.
        if (byte < 0x20 || byte == 0x7F) {
            out.push_back(' ');
        } else if (byte < 0x80 || utf8) {
            out.push_back(c);
        } else if (byte < 0xA0) {
            appendUtf8(out, kWindows1252[byte - 0x80]);
        } else {
            // From 0xA0 up, the byte's value is its own code point, so it becomes two UTF-8 bytes.
            appendUtf8(out, byte);
        }
    }
    return out;
}

}  // namespace

void collectSources(const MidiFile& file, ImportReport& report) {
    report.unknownChunks = file.unknownChunks;
    for (uint32_t track = 0; track < file.tracks.size(); ++track) {
        std::string name;
        bool named = false;
        // Holds one Source per channel, reset for each track. track and channel are filled in only
        // when a source is kept.
        std::array<Source, kChannelCount> channels{};
        for (const MidiEvent& event : file.tracks[track]) {
            if (event.isMeta(kMetaTrackName)) {
                // Only a track's first name counts; later name events are ignored.
                if (!named) {
                    name = displayText(file.payload(event));
                }
                named = true;
            } else if (event.status == kMeta) {
                // End-of-track, tempo and sequencer-specific events are left out of the count.
                if (event.data1 != kMetaEndOfTrack && event.data1 != kMetaTempo &&
                    event.data1 != kMetaSequencerSpecific) {
                    ++report.otherMetaEvents;
                }
            } else if (!event.isChannelMessage()) {
                ++report.systemExclusives;
            } else {
                Source& source = channels[event.channel()];
                switch (event.kind()) {
                    case kController:
                        // Volume, expression, the sustain pedal and the two all-off controllers
                        // are not counted among the skipped controllers.
                        if (event.data1 != kVolumeController &&
                            event.data1 != kExpressionController &&
                            event.data1 != kSustainPedalController &&
                            event.data1 != kAllSoundOffController &&
                            event.data1 != kAllNotesOffController) {
                            ++report.controllers;
                        }
                        break;
                    case kPitchBend: ++report.pitchBends; break;
                    case kPolyPressure:
                    case kChannelPressure: ++report.pressures; break;
                    case kProgramChange:
                        // Only the channel's first program change in this track is kept.
                        if (!source.program) {
                            source.program = event.data1;
                        }
                        break;
                    default:
                        if (event.startsNote()) {
                            // firstNoteTick is the tick of the first event that startsNote
                            // accepts.
                            if (source.noteCount == 0) {
                                source.firstNoteTick = event.tick;
                            }
                            ++source.noteCount;
                            source.lowestNote = std::min(source.lowestNote, event.data1);
                            source.highestNote = std::max(source.highestNote, event.data1);
                            source.keysStruck.set(event.data1);
                            source.noteSum += event.data1;
                        }
                        break;
                }
            }
        }
        report.trackNames.push_back(name);
        for (uint8_t channel = 0; channel < kChannelCount; ++channel) {
            // Channels that struck no note produce no source, but the track's name was already
            // recorded even when the track has none.
            if (channels[channel].noteCount > 0) {
                Source source = channels[channel];
                source.track = track;
                source.channel = channel;
                report.sources.push_back(source);
            }
        }
    }
}

}  // namespace Orv::Midi
