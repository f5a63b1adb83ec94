// Rings of whole device points wholly inside a box, taken as the box's
// clipping would give them without clipping them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRawBytes.h"
#include "util/HxRecords.h"

using RingPoints = std::vector<POINT, HxRawAllocator<POINT>>;

// The box on whole device coordinates: a point lies in the box exactly
// when its coordinates lie within these bounds.
struct WholeBox {
  int32_t x1, y1, x2, y2;
};

// The whole box of a box; false when it holds no point (NaN, empty, beyond
// the 32-bit range).
bool WholeBoxOf(const _FRECT& box, WholeBox& out);

// A ring wholly inside the box as the clipping gives it: without repeated
// points, closed; appended to points with its count when it has at least
// four, else left out. False, nothing appended, when a point lies outside
// (or the box holds none: inBox null).
bool AppendInsideRing(const POINT* ring, size_t n, const WholeBox* inBox, RingPoints& points,
                      std::vector<INT>& counts);
