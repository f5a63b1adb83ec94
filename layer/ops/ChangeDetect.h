// Change detection of a layer against its reference version: every point,
// arc and polygon without an identical counterpart (same geometry within
// 1e-10 on x and y, same attribute texts) is selected.
#pragma once

#include <set>
#include <string>

class HxProgress;
class KvtLayer;

// Clears the selection of every element, then selects the changed points,
// arcs (same vertices in the same order) and polygons (same outer ring
// points in order). Fields linked, calculated, named with "@" or excluded
// are not compared. reference null: everything live is changed. The
// number selected, or -1 when the progress object stopped it.
int DetectChanges(KvtLayer& layer, KvtLayer* reference, int ignored, const std::set<std::u16string>* excluded,
                  HxProgress* progress);
