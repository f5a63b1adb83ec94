// A polygon (shell and holes) clipped to a box ring by ring, and whether
// the clip of a valid polygon is valid as it stands, without the full check.
#pragma once

#include <vector>

#include "geom/PolygonValidity.h"
#include "util/HxRecords.h"

// Each ring through ClipPolygonToRect with its spikes dropped (DropClipSpikes)
// and closed again; a ring of fewer than three points left is gone (an empty
// shell: nothing of the polygon is in the box). Where the polygon leaves the
// box and comes back, the clipped shell runs along the side and back, and a
// clipped hole may run along the shell's run: the result is then not valid.
PolygonRings ClipPolygonRingsToRect(const PolygonRings& polygon, const _FRECT& box);

// For a clip of a valid polygon: the clipped shell is valid when its runs along the box's sides (each a
// stretch of the outline, or a single vertex, where it lies on a side) are
// apart from one another and none goes once round the box: the stretches
// between runs are pieces of the valid shell, inside the box, that meet its
// sides only at their ends. A vertex within a margin of some ulps of the
// box's coordinates from a side counts as on it (the clip's crossing points
// are rounded); every other vertex must lie inside the box by more than the
// margin and the runs must be twice the margin apart, so that the rounding
// cannot make them meet. The clipped holes must lie inside the box by the
// margin (a hole on a side may run along the shell's run).
//
// True proves the clipped rings a valid polygon covering what the polygon
// and the box share; false says only that this test cannot tell.
bool ClipOfValidPolygonIsValid(const PolygonRings& clipped, const _FRECT& box);

// For a clip of a valid polygon whose runs meet (it leaves the box and
// comes back): the valid pieces of what the polygon and the box share,
// each the stretches of the clipped shell inside the box joined along the
// box's sides anticlockwise from each exit to the next entry (the corners
// passed put in), with the clipped holes inside it. Each piece must pass
// the runs test and their areas add up to the clipped shell's; false when
// they do not or a clipped hole does not lie inside the box by the margin
// (the pieces are then not to be used).
bool SplitClipOfValidPolygon(const PolygonRings& clipped, const _FRECT& box, std::vector<PolygonRings>& pieces);
