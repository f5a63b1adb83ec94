// A new project made of a project's layers cut down to an area: to a
// rectangle, to a polygon, or to the elements a polygon selects. Everything
// else is duplicated as KvtPrjDup duplicates it; the layer tree keeps its
// shape without the folders left empty, and the image catalogue keeps the
// entries that reach the area.
#pragma once

#include <memory>
#include <vector>

#include "util/HxRecords.h"

class KvtMgr;

// How the layers are cut.
enum class PrjCutMode : int {
  Rect = 0,      // clipped to the area's bounding box, polygons closed along it
  Polygon = 1,   // clipped to the area ring, polygons closed along it
  Selected = 2,  // the whole elements inside the area ring, nothing clipped
};

// The suffix the copy's title takes.
inline constexpr const char16_t* kPrjCutTitleSuffix = u"Dup";

// The copy of `project` with each layer cut to `area` (in the layers'
// coordinates: for Rect any two or more points, else a ring of three or
// more). A layer with nothing left is not copied. Null for an area that
// does not serve the mode or when the duplicate cannot be made; the caller
// owns the copy.
std::unique_ptr<KvtMgr> KvtPrjCutCopy(KvtMgr& project, PrjCutMode mode, const std::vector<_FPOINT>& area);
