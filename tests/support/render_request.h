#pragma once

#include <optional>
#include <string>

#include "render/frame_time.h"
#include "render/render_plan.h"

namespace Orv::Testing {

// A render request as --from and --to give it; null leaves that end open.
inline RenderRequest timeRange(const char* from, const char* to,
                               SampleFormat format = SampleFormat::kS16) {
    RenderRequest request;
    if (from != nullptr) {
        request.fromText = from;
        request.fromFrame = parseTimeFrames(from);
    }
    if (to != nullptr) {
        request.toText = to;
        request.toFrame = parseTimeFrames(to);
    }
    request.format = format;
    return request;
}

}  // namespace Orv::Testing
