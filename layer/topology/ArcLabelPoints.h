// Label points of arcs: the point at half an arc's length, the segment
// nearest the stored label point, and placing stored label points back onto
// their arcs. Angle types: 1 in [0, 2pi), 2 in [-pi, pi], others the line
// angle in [-pi/2, pi/2].
#pragma once

#include <vector>

#include "layer/LayerRecords.h"

class KvtLayer;

// The point at half the arc's length (by the frame's unit lengths), its
// 0-based segment and direction angle; 0 for an arc of no length.
int GetArcMidPoint(const KvtLayer& layer, int id, _FPOINT* point, int* segment, double* angle, int type);
// 1-based index of the segment nearest the arc's label point, 0 when none.
int FindCPSegment(const KvtLayer& layer, int id);
// The angle of segment j (vertex j to j + 1) with the axis factors.
double ArcSegmentAngle(const KvtLayer& layer, const _ARC& arc, int j, int type);
// The arc's label point set to the foot of p on its nearest segment (z 1);
// 0, the label point cleared, when p has no foot on the arc.
int SnapArcPoint(KvtLayer& layer, int id, const _FPOINT& p);
// The stored label point (z > 0) placed back onto the arc; 0 without one.
int UpdateArcPoint(KvtLayer& layer, int id);
// The stored label point cleared; 0 without one.
int ClearArcPoint(KvtLayer& layer, int id);
// The same for every live arc (the selected ones only when asked); 1 when
// it succeeded for at least one.
int ClearArcPoints(KvtLayer& layer, int selectedOnly);
int UpdateArcPoints(KvtLayer& layer, int selectedOnly);
// The arc's label point: the stored one (z > 0) with its nearest segment,
// else the point at half its length; the 0-based segment and direction angle.
int GetArcLabelPoint(const KvtLayer& layer, int id, _FPOINT* point, int* segment, double* angle, int type);
// The angle (radians) of the arc at its label point: mode 0 the line angle
// in [-pi/2, pi/2] (upright text), 1 the direction in [-pi, pi], 2 the
// direction in [0, 2pi). False when the arc has no label point.
bool GetArcAngle(const KvtLayer* layer, int id, double* angle, int mode);
