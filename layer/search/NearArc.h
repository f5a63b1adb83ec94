// The arc that the extension of a line end meets first.
#pragma once

struct _FPOINT;
class KvtLayer;

// The arc that the line from `dir` through `p`, extended past p, meets
// nearest to p within the radii (x and y, positive): its ID, the segment
// hit, the point (z 0) and its distance. Ties go to the lower arc ID and
// the earlier segment. 0, outputs untouched, when none.
int SearchNearArc(const KvtLayer& layer, const _FPOINT& p, const _FPOINT& dir, const _FPOINT& radii, int& arc,
                  int& segment, _FPOINT& hit, double& distance, int skipOrigin, int skipOriginEnd, int skipMarked,
                  int selectedOnly, double scale);
