// Thinning the vertices of one arc with a tolerance, its end vertices kept
// exactly where they are so that the arc keeps its nodes.
#pragma once

class KvtLayer;

// Mode 4 Douglas-Peucker, any other mode reduction then (on results longer
// than four points) cone simplification; the tolerance in the layer's
// units. 1 when the arc changed (its box and label point updated), 0 when
// refused or unchanged: a bad ID, a dead arc, an arc of at most one vertex
// (which dies), a result collapsing onto one point, or a closed arc left
// with fewer than four vertices.
int GeneralizeArc(KvtLayer& layer, int arc, int mode, double tolerance);
