/*
 * Loads one mono sample file named by a set-up: a relative path is joined to the set-up's folder,
 * the file is checked for one channel and for its length before any frame is read, and all frames
 * come back as floats with the file's own rate. Every problem throws std::runtime_error, and
 * SoundFileCloser closes the file on each way out.
 */
#include "codecs/sound_file_sample_reader.h"

#include <sndfile.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

namespace Orv {

namespace {

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

SoundFileSampleReader::SoundFileSampleReader(std::string setUpFolder)
    : setUpFolder_(std::move(setUpFolder)) {}

SampleFile SoundFileSampleReader::read(const std::string& path) const {
    const std::filesystem::path written(path);
    const std::filesystem::path resolved =
        written.is_absolute() ? written : std::filesystem::path(setUpFolder_) / written;
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SoundFileCloser> file(
        sf_open(resolved.string().c_str(), SFM_READ, &info));
    if (!file) {
        // With no handle, sf_strerror reports why the last open failed.
        throw std::runtime_error(std::string("cannot read: ") + sf_strerror(nullptr));
    }
    if (info.channels != 1) {
        throw std::runtime_error("has " + std::to_string(info.channels) +
                                 " channels; a sample has one (mono)");
    }
    // Refused before reading, so a long recording costs no memory.
    if (info.frames > sf_count_t(kMaxSetUpSampleValues)) {
        throw std::runtime_error("is longer than " + std::to_string(kMaxSetUpSampleValues) +
                                 " frames, the most a sampler plays");
    }
    SampleFile sample;
    sample.framesPerSecond = uint32_t(info.samplerate);
    sample.values.resize(size_t(info.frames));
    const sf_count_t got = sf_readf_float(file.get(), sample.values.data(), info.frames);
    // A short read, such as a header claiming more frames than the data holds, throws rather than
    // return a partly filled sample.
    if (got != info.frames) {
        throw std::runtime_error("cannot read: " + std::string(sf_strerror(file.get())));
    }
    return sample;
}

}  // namespace Orv
