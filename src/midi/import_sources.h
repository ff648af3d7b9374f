#pragma once

#include "midi/import_report.h"
#include "midi/midi_file.h"

namespace Orv::Midi {

// Scans the file once into the report: the track names (as text for the
// terminal, whatever their encoding), the sources with their notes and
// programs, and the count of each kind of event the song has no use for.
void collectSources(const MidiFile& file, ImportReport& report);

}  // namespace Orv::Midi
