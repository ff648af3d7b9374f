#pragma once

#include <array>
#include <cstdint>

#include "samples/sample_ids.h"

namespace Orv {

// The four recordings as stored: blocks of signed 8-bit differences, back to
// back, with no header; the lengths live only here. The decoder, the content
// tool that writes them, the build that embeds them and orvaly-render's
// check of a recordings file all take the layout from this table.
struct RecordingBlock {
    int32_t sampleId;  // the bank key of the decoded recording
    uint32_t offsetBytes;
    uint32_t lengthBytes;
};

inline constexpr std::array<RecordingBlock, 4> kRecordingBlocks{{
    {kKickRecordingId, 0, 8192},
    {kSnareRecordingId, 8192, 8192},
    {kHatRecordingId, 16384, 16384},
    {kCrashRecordingId, 32768, 32768},
}};

// Bytes of all four blocks: the size of a recordings file.
inline constexpr uint32_t kRecordingBytes =
    kRecordingBlocks.back().offsetBytes + kRecordingBlocks.back().lengthBytes;

constexpr bool recordingBlocksAreBackToBack() {
    uint32_t offset = 0;
    for (const RecordingBlock& block : kRecordingBlocks) {
        if (block.offsetBytes != offset || block.lengthBytes == 0) {
            return false;
        }
        offset += block.lengthBytes;
    }
    return true;
}
static_assert(recordingBlocksAreBackToBack());

}  // namespace Orv
