/*
 * Writes a MIDI name document as XML text from a MIDI map, for a host to show program and drum-key
 * names. The drum channel is given a name set of the map's percussion keys. Each other channel is
 * given a set of 128 programs, each named by its family and the track it switches a channel to.
 * All text drawn from the map or the model name is escaped before it goes into an attribute or an
 * element.
 */
#include "plugin/midi_names.h"

#include "midi/midi_file.h"
#include "midi/roles.h"

namespace Orv::Live {

namespace {

// Track names and model names come from set-ups, which anyone may write.
std::string escaped(std::string_view text) {
    // Only the four characters that could break a double-quoted attribute or element text are
    // replaced. Apostrophes pass through, which holds as long as every attribute here is written
    // in double quotes.
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string channelList(bool drums) {
    std::string text;
    for (int channel = 0; channel < Midi::kChannelCount; ++channel) {
        // A channel is available where being the drum channel matches drums: channelList(true)
        // marks only the drum channel, and channelList(false) marks every other channel.
        const bool available = (channel == Midi::kDrumChannel) == drums;
        // Channels are written 1-based, so index 0 appears as Channel="1".
        text += "        <AvailableChannel Channel=\"" + std::to_string(channel + 1) +
                "\" Available=\"" + (available ? "true" : "false") + "\"/>\n";
    }
    return text;
}

}  // namespace

std::string midiNameDocument(const Midi::MidiMap& midiMap, std::string_view model) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE MIDINameDocument PUBLIC \"-//MIDI Manufacturers Association//DTD "
        "MIDINameDocument 1.0//EN\" \"http://www.midi.org/dtds/MIDINameDocument10.dtd\">\n"
        "<MIDINameDocument>\n"
        "  <Author>orvaly</Author>\n"
        "  <MasterDeviceNames>\n"
        "    <Manufacturer>orvaly</Manufacturer>\n"
        "    <Model>" +
        escaped(model) +
        "</Model>\n"
        "    <CustomDeviceMode Name=\"Default\">\n"
        "      <ChannelNameSetAssignments>\n";
    for (int channel = 0; channel < Midi::kChannelCount; ++channel) {
        // Every channel gets one assignment: the drum channel to "Drums", all others to
        // "Programs", matching the sets' channel lists below.
        text += "        <ChannelNameSetAssign Channel=\"" + std::to_string(channel + 1) +
                "\" NameSet=\"" + (channel == Midi::kDrumChannel ? "Drums" : "Programs") +
                "\"/>\n";
    }
    text +=
        "      </ChannelNameSetAssignments>\n"
        "    </CustomDeviceMode>\n"
        "    <ChannelNameSet Name=\"Programs\">\n"
        "      <AvailableForChannels>\n" +
        channelList(false) +
        "      </AvailableForChannels>\n"
        "      <PatchBank Name=\"General MIDI\">\n"
        "        <PatchNameList>\n";
    for (int program = 0; program < 128; ++program) {
        // A program no track plays leaves the channel on the track it had.
        const std::optional<int> role = midiMap.roleOfProgram(uint8_t(program));
        const std::string where =
            role ? std::string(midiMap.roleName(*role)) : std::string("stays where it was");
        // Number and ProgramChange stay 0-based while the shown name is 1-based. For example,
        // program 0 with no track becomes "1 <family>: stays where it was".
        text += "          <Patch Number=\"" + std::to_string(program) + "\" Name=\"" +
                std::to_string(program + 1) + " " +
                escaped(std::string(Midi::programFamily(uint8_t(program))) + ": " + where) +
                "\" ProgramChange=\"" + std::to_string(program) + "\"/>\n";
    }
    text +=
        "        </PatchNameList>\n"
        "      </PatchBank>\n"
        "    </ChannelNameSet>\n"
        "    <ChannelNameSet Name=\"Drums\">\n"
        "      <AvailableForChannels>\n" +
        channelList(true) +
        "      </AvailableForChannels>\n"
        "      <UsesNoteNameList Name=\"Drum keys\"/>\n"
        "      <PatchBank Name=\"Drums\">\n"
        "        <PatchNameList>\n"
        "          <Patch Number=\"0\" Name=\"drums by key\" ProgramChange=\"0\"/>\n"
        "        </PatchNameList>\n"
        "      </PatchBank>\n"
        "    </ChannelNameSet>\n"
        "    <NoteNameList Name=\"Drum keys\">\n";
    for (int key = 0; key < 128; ++key) {
        // Only keys the map plays as percussion get a Note entry. Any other key is left out, so
        // the host shows no name for it.
        if (const std::optional<Midi::DrumStroke> stroke = midiMap.percussionKey(uint8_t(key))) {
            text += "      <Note Number=\"" + std::to_string(key) + "\" Name=\"" +
                    escaped(Midi::percussionKeyName(uint8_t(key)) + ": " +
                            std::string(midiMap.roleName(stroke->role))) +
                    "\"/>\n";
        }
    }
    text +=
        "    </NoteNameList>\n"
        "  </MasterDeviceNames>\n"
        "</MIDINameDocument>\n";
    return text;
}

}  // namespace Orv::Live
