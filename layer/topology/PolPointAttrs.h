// Carrying attribute values between polygons and points by field name: one
// point per polygon at its label point with the polygon's values, and each
// point's values into the polygon that holds it. A field corresponds to the
// target's field of the same name and type; a field without a partner is
// appended to the target table (so a same-name field of another type gets
// a second field of that name).
#pragma once

#include <memory>
#include <vector>

class HxProgress;
class KvtDb;
class KvtLayer;

// The target field of every source field (index by source field), fields
// added to the target where none corresponds.
std::vector<int> MapFieldsByName(KvtDb& source, KvtDb& target);

// Points at the polygons' label points (position code and level as for
// label points; selectedOnly: the selected polygons). Target mode 0: into
// this layer; 1: this layer's points are deleted first; any other: into a
// new layer added to the owning project, or, without one, handed to `made`
// (dropped when null). 1, or 0 when the layer has no polygons.
int PolygonsToPoints(KvtLayer& layer, int targetMode, int selectedOnly, int position, int level, HxProgress* progress,
                     std::unique_ptr<KvtLayer>* made = nullptr);
// PolygonsToPoints at level 0.
int PolygonsToPointsDefault(KvtLayer& layer, int targetMode, int selectedOnly, int position, HxProgress* progress);
// Always into a new layer, returned; null when the layer has no polygons.
std::unique_ptr<KvtLayer> PolygonsToNewPointLayer(KvtLayer& layer, int selectedOnly, int position, int level,
                                                  HxProgress* progress);

// Each point's values (of `source`, or of this layer) into the innermost
// polygon holding it; a later point overwrites an earlier one. flags bit 0:
// selected points only (else a point in no polygon gets selected); bit 1:
// only selected polygons are written. At the end exactly the live, not
// excluded polygons holding no point or several are selected. 0 without
// polygons or points.
int PointAttrsToPolygons(KvtLayer& layer, int flags, HxProgress* progress);
int PointAttrsToPolygonsFrom(KvtLayer& layer, KvtLayer* source, int flags, HxProgress* progress);
// The same with flags 0: every point, into every polygon.
int PointAttrsToPolygons(KvtLayer& layer, HxProgress* progress);
int PointAttrsToPolygonsFrom(KvtLayer& layer, KvtLayer* source, HxProgress* progress);
