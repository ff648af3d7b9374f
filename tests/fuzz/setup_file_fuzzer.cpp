// libFuzzer target for set-up files from outside: every byte string is
// parsed as one, with a reader that hands back a small wave for any sample
// file. Any input must give a set-up or SetUpError, never a crash or
// another exception; a set-up it accepts must build an engine and play a
// note on each of its tracks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine_builder.h"
#include "song/setup_file.h"

namespace {

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Files whose name starts with "missing" are missing; others hold a short wave.
class AnyFile final : public Orv::SampleFileReader {
public:
    Orv::SampleFile read(const std::string& path) const override {
        if (path.starts_with("missing")) {
            throw std::runtime_error("cannot open");
        }
        return Orv::SampleFile{{0.0f, 0.5f, -0.5f, 0.25f}, 22050};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const AnyFile files;
    Orv::SetUp setUp;
    try {
        setUp = Orv::parseSetUpFile(text, "fuzz.toml", &files);
    } catch (const Orv::SetUpError&) {
        return 0;
    }
    require(!setUp.tracks.empty());
    // What the parser accepts, the builder must take.
    const Orv::EngineBuilder builder(setUp);
    std::unique_ptr<Orv::TrackTable> tracks = builder.makeTracks();
    float block[64] = {};
    for (Orv::Track& track : *tracks) {
        track.noteOn(60, 100);
        track.renderBlock(block, 64);
    }
    return 0;
}
