// Polygon merge and dissolve by attributes: a group of polygons drawn as
// their union into a target layer with the attribute fields summed or
// joined, and a whole layer dissolved by the values of grouping fields.
#pragma once

#include <vector>

class HxProgress;
class KvtLayer;

enum : int {
  DISSOLVE_SELECTED_ONLY = 0x1,  // only selected polygons take part
  DISSOLVE_SELECT = 0x2,         // select the polygons of every group of two or more, nothing made
  DISSOLVE_SUMS_ONLY = 0x4,      // the result's polygon table keeps only the aggregate fields
  DISSOLVE_UNIONS = 0x8,         // equal grouping values gathered into polygon unions
};

// The union of the group's polygons (IDs of `source`, the first giving the
// attributes) drawn as new polygons of `target`, whose polygon table has the
// source's layout: holes kept as excluded polygons, texts of the sum fields
// joined with one blank and numbers added (linked and calculated fields
// stay empty). Borders closer than the merge tolerance ("PolMergeTh" of
// "KvtLayerImpl", metres, 0.025, never below 2^-44 of the magnitude of the
// coordinates) count as shared; polygons of the group that overlap are cut
// along each other's outlines and become one. Every new polygon is valid
// by the simple-feature rules: parts that touch at points stay apart, a hole
// touching its shell stays a hole. The target's polygon count, or 0 when
// the rings could not be composed (the target then as it was). The source
// is not changed.
int MergePolygons(const KvtLayer& source, const std::vector<int>& group, const std::vector<int>& sums,
                  KvtLayer& target);

// Groups the live polygons (holes aside) by the texts of the grouping
// fields and merges every group of two or more. A new layer owned by the
// caller; null on a stop, when nothing was grouped or merged, and in
// selection mode (which only changes the layer's selection). Polygons of
// groups that failed to merge and single polygons are carried over
// unchanged.
KvtLayer* DissolveLayerByFields(KvtLayer& layer, const std::vector<int>& keys, const std::vector<int>& sums,
                                int options, HxProgress* progress);
