/*
 * Builds the sample bank once from the recordings and the set-up's samples, then hands out freshly
 * set-up track tables, and engines pairing such a table with a sequencer over it.
 */
#include "engine/engine_builder.h"

#include <algorithm>
#include <utility>

#include "samples/embedded_samples.h"
#include "samples/recordings_data.h"

namespace Orv {

EngineBuilder::EngineBuilder(SetUp setUp)
    : EngineBuilder(std::move(setUp), embeddedRecordingBytes()) {}

EngineBuilder::EngineBuilder(SetUp setUp, std::span<const uint8_t> recordings)
    : setUp_(std::move(setUp)), bank_(std::make_unique<SampleBank>()) {
    loadRecordings(*bank_, recordings);
    for (const SetUpSample& sample : setUp_.samples) {
        // The bank receives an owned copy of the values, apart from the set-up's vector.
        auto values = std::make_unique<float[]>(sample.values.size());
        std::copy(sample.values.begin(), sample.values.end(), values.get());
        bank_->addSample(sample.id, sample.rootFrequency, uint32_t(sample.values.size()),
                         std::move(values));
    }
    // Set up once here, so that a set-up that does not fit fails now.
    const std::unique_ptr<TrackTable> tracks = makeTracks();
    // This trial table only feeds the count and is freed when the constructor returns.
    for (const Track& track : *tracks) {
        playingTrackCount_ += track.hasInstrument() ? 1 : 0;
    }
}

std::unique_ptr<TrackTable> EngineBuilder::makeTracks() const {
    auto tracks = std::make_unique<TrackTable>();
    setUpTracks(*tracks, *bank_, setUp_);
    return tracks;
}

Engine EngineBuilder::makeEngine(const Song& song, TrackPool* pool) const {
    Engine engine;
    // The tracks come first: the sequencer is built on a reference to this table.
    engine.tracks = makeTracks();
    engine.sequencer = std::make_unique<Sequencer>(*engine.tracks, song, pool);
    return engine;
}

}  // namespace Orv
