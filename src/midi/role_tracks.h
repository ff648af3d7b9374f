#pragma once

#include <cstdint>
#include <vector>

#include "engine/song_stream.h"
#include "midi/import_report.h"
#include "midi/performer.h"

// The performer's events made into the roles' song tracks.
namespace Orv::Midi {

// Appends each note event to its role's track, bridging a gap the 16-bit
// delta cannot span with events that do nothing. A song stream has no event
// that silences a track at once: there, "all sound off" ends the notes as
// "all notes off" does.
class RoleTrackWriter final : public PerformanceListener {
public:
    RoleTrackWriter(ImportReport& report, int roleCount);
    void perform(const PerformedEvent& event) override;

    std::vector<std::vector<NoteEvent>> tracks;  // one per role

private:
    ImportReport& report_;
};

}  // namespace Orv::Midi
