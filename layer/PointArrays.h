// Room for a known number of further points in a point array, so that long
// rings are appended without repeated reallocation.
#pragma once

#include <cstdint>

#include "util/HxArray.h"

template <class P>
void ReserveMorePoints(HxArray<P>& points, int64_t extra) {
  const int64_t n = points.GetSize();
  if (extra <= 0) return;
  points.SetSize(n + extra);  // the capacity stays when the size goes back
  points.SetSize(n);
}
