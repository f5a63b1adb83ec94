// Class images into polygon layers: the pixel edges between different
// values traced as level boundaries (level l separates values below l from
// values l and above, carried in every vertex's z), composed into arcs and
// polygons per level, filtered of slivers, dangles and tiny polygons,
// smoothed, pulled onto the class edges at sub-pixel precision and thinned.
#pragma once

#include <map>
#include <memory>
#include <vector>

class HxProgress;
class KvtImage;
class KvtLayer;

// The tuning of VectorizeClassImage by key (a key present replaces the default):
// 0 area threshold in pixel areas (4), 1 dangle length (4), 2 parallel-arc
// length (40) and 3 junction-arc length (20) in pixel sizes (px + py), 4
// thinning tolerance (1: max(px, py) x (value + 0.5)), 5 line simplification
// tolerance (0.3 pixel sizes), 6 smoothing half-window (5; 0 or less: off).
using VectorizeParams = std::map<int, double>;

// The largest image the vectoriser takes (pixels); larger ones are refused.
constexpr long long kVectorizeMaxPixels = 1ll << 26;

// The polygons of every level of an 8-bit class image over its frame, or
// null when no boundary was found (a uniform image), the image is not of 8
// bits or larger than kVectorizeMaxPixels. With a progress object the levels
// count as steps and a stop keeps the levels done so far.
std::unique_ptr<KvtLayer> VectorizeClassImage(const KvtImage& image, const VectorizeParams* params,
                                              HxProgress* progress);

// ---- the steps of its own (the filtering is the contour filtering of
// layer/ops/ContourFilters.h) ----

// Moves inner vertices and nodes onto the class edges of the image (the
// level in each vertex's z), arc ends following their nodes.
int RefineToImageEdges(KvtLayer& layer, const KvtImage& image);
// Where level z lies between the values p and q: 0 when they are equal,
// else (z - p) / (q - p) limited to [-1, 1].
double EdgeCrossingFraction(double p, double q, double z);
