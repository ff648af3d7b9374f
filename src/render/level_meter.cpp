#include "render/level_meter.h"

#include <cmath>

namespace Orv {

double LevelMeter::peakDbfs() const {
    return 20.0 * std::log10(double(peak));  // log10(0) is minus infinity
}

}  // namespace Orv
