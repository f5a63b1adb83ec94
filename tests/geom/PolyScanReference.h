// The trapezoid sweep as it was before its slabs took their order from the
// slab below and its heights from a table: the reference the sweep of today
// is held to, trapezoid for trapezoid.
#pragma once

#include <cstdint>
#include <vector>

#include "util/HxRecords.h"

namespace poly_scan_reference {

// The trapezoids of the rings as corner rings of five points (the first
// again) into out; their number.
int Scan(const _FPOINT* points, const uint8_t* skip, int count, std::vector<_FPOINT>& out);

// The centre of the largest trapezoid into out; 1 if there is one.
int LargestTrapezoidCentre(const _FPOINT* points, const uint8_t* skip, int count, _FPOINT& out);

}  // namespace poly_scan_reference
