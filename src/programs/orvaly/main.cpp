// orvaly: renders the built-in song and plays it on the sound device, or
// writes it to "orvaly_output.wav" when the first argument is exactly "-wav".

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "engine/engine_builder.h"
#include "engine/render_loop.h"
#include "engine/sequencer.h"
#include "engine/song_stream.h"
#include "io/platform_clock.h"
#include "io/process_signals.h"
#include "io/program_report.h"
#include "io/standard_streams.h"
#include "output/audio_output.h"
#include "output/output_sink.h"
#include "song/song_data.h"
#include "song/song_setup.h"

namespace {

// How often the wait looks at the sound device.
constexpr uint32_t kDeviceCheckIntervalMs = 100;

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Closes first: while the sound device is open, standard error holds the
// sound libraries' messages, not ours.
int giveUp(Orv::AudioOutput& output) {
    const std::string failure = output.failure();
    output.close();
    std::fprintf(stderr, "orvaly: %s\n", failure.c_str());
    return Orv::kExitOutput;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace Orv;

    // Before anything is opened: the WAV file must never take descriptor 1.
    openClosedStandardStreams();
    letOversizedWritesFail();
    letBrokenPipesFail();

    say("Orvaly software synthesizer\n  by dravel / QRB\n\nNow playing: Sorimel\n");

    const EngineBuilder builder(builtInSetUp());

    if (argc > 1 && std::strcmp(argv[1], "-wav") == 0) {
        AudioOutput::wavMode = true;
    }

    Song song;
    try {
        song = decodeSong(builtInSongStream());
    } catch (const SongFormatError& error) {
        std::fprintf(stderr, "orvaly: the built-in song cannot be decoded: %s\n", error.what());
        return kExitOutput;
    }

    AudioOutput& output = AudioOutput::instance();
    // The WAV header declares the song's true length from the start: a named
    // pipe in place of the file is written in place and cannot be rewound
    // to correct it.
    AudioOutput::dataSize = static_cast<uint32_t>(songTickCount(song) * samplesPerTick(song.tempo) *
                                                  wavBytesPerFrame(SampleFormat::kS16));
    if (!output.open()) {
        return giveUp(output);
    }

    const uint32_t startMs = tickCountMs();
    const Engine engine = builder.makeEngine(song);
    OutputSink sink(output);
    renderSong(*engine.sequencer, sink);
    // The WAV file is complete on disk before the closing line appears.
    if (!output.finish()) {
        return giveUp(output);
    }

    say("> Done rendering, going to sleep.\n");
    // The wait, in slices: a sound device that stops playing meanwhile is
    // reported when it happens, not after the wait as if all had played.
    for (;;) {
        if (!output.devicePlaying(tickCountMs())) {
            return giveUp(output);
        }
        const uint32_t waitMs = remainingWaitMs(startMs, tickCountMs(), kPlayWindowSeconds * 1000);
        if (waitMs == 0) {
            break;
        }
        sleepMs(std::min(waitMs, kDeviceCheckIntervalMs));
    }

    output.close();
    if (const uint32_t underruns = output.underrunCount(); underruns > 0) {
        std::fprintf(
            stderr, "orvaly: playback caught up with rendering %u times and played silence there\n",
            unsigned(underruns));
    }
    if (const uint32_t underflows = output.deviceUnderflowCount(); underflows > 0) {
        std::fprintf(
            stderr,
            "orvaly: the sound device ran dry %u times; the machine was too busy to feed it\n",
            unsigned(underflows));
    }
    return 0;
}
