// Shifting a closed ring sideways by any distance: the raw offset curve of a
// mitred buffer (each edge moved along its normal by (a*uy, -b*ux), outer
// corners joined at their mitre point or cut |a + b| past the shifted ends,
// inner corners joined through the ring's own vertex), noded at its
// crossings, and the outline of the region it winds round as the ring did.
// A shift that eats the ring leaves nothing; where the region falls apart,
// its largest piece is kept.
#pragma once

#include <vector>

#include "util/HxRecords.h"

// The shifted ring into out, closed, in the ring's own orientation and
// starting at the vertex nearest the shifted corner of pts[0]; out empty
// when nothing of the region is left. pts is closed (last equal to first);
// a and b are non-zero and of the same sign. False, out empty, for a ring
// of no area or one that is no simple ring (crossing or touching itself).
bool ShiftClosedRing(const std::vector<_FPOINT>& pts, double a, double b, std::vector<_FPOINT>& out);

// The outline of the region that the closed curve (last point not repeated)
// winds round at least once (`sense` 1) or at most -1 times (`sense` -1):
// its largest ring, counter-clockwise and closed; empty when there is none.
std::vector<_FPOINT> WoundRegionOutline(const std::vector<_FPOINT>& curve, int sense);
