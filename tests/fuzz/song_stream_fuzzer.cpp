// libFuzzer target for the checks of outside input: every byte string is
// tried as a song stream (decodeSongFile, then the render plan) and as a
// recordings file, and as the text of a time. Any input must give a result
// or the format error, never a crash, a read out of bounds, an unbounded
// allocation or an error whose offset lies outside the input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/sequencer.h"
#include "render/frame_time.h"
#include "render/render_input.h"
#include "render/render_plan.h"

namespace {

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void trySong(std::span<const uint8_t> bytes) {
    try {
        const Orv::Song song = Orv::decodeSongFile(bytes);
        require(song.byteLength == bytes.size());
        require(song.tempo >= Orv::kMinTempo && song.tempo <= Orv::kMaxTempo);
        require(song.tracks.size() <= size_t(Orv::kMaxSongTracks));
        for (const auto& events : song.tracks) {
            for (size_t i = 1; i < events.size(); ++i) {
                require(events[i - 1].tick <= events[i].tick);
            }
        }
        try {
            const Orv::RenderPlan plan = Orv::planRender(song, Orv::RenderRequest{});
            require(plan.samplesPerTick >= 1);
            require(plan.endFrame == plan.songFrames && plan.renderTicks() == plan.songTicks);
        } catch (const Orv::RenderUsageError&) {
            // A song longer than the length limit or one WAV file: a usage
            // error, reported as such.
        }
    } catch (const Orv::SongFormatError& error) {
        require(error.offset() <= bytes.size());
    }
}

void tryRecordings(std::span<const uint8_t> bytes) {
    try {
        Orv::checkRecordings(bytes);
        require(bytes.size() == 65536);
    } catch (const Orv::RecordingsFormatError& error) {
        require(bytes.size() != 65536 && error.offset() <= bytes.size());
    }
}

void tryTime(std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const auto frames = Orv::parseTimeFrames(text)) {
        // Whatever parses comes back from its own formatting to within a millisecond.
        const auto again = Orv::parseTimeFrames(Orv::formatFrameTime(*frames));
        require(again && (*again > *frames ? *again - *frames : *frames - *again) <= 23);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    trySong(bytes);
    tryRecordings(bytes);
    tryTime(bytes);
    return 0;
}
