// The label point search as it was first written, every scan allocating its
// own arrays: the oracle that the search with kept arrays is held to, bit
// for bit.
#pragma once

#include <cstdint>

#include "util/HxRecords.h"

namespace scanoracle {

int LargestTrapezoidCentre(const _FPOINT* points, const uint8_t* skip, int count, _FPOINT& out);

}  // namespace scanoracle
