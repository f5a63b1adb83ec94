// Contour lines of a height mesh as a vector layer: stepped outlines along
// the cell borders between height classes, composed into arcs, then
// cleaned, smoothed, fitted back onto the mesh heights and thinned level by
// level. Every vertex carries its contour height as z.
#pragma once

#include <map>

#include "util/HxRecords.h"

class HxProgress;
class KvtHMesh;
class KvtLayer;

// Option keys of MakeContourLayer (values are factors unless noted).
enum : int {
  CONTOUR_RING_AREA = 0,    // rings under factor x cell area go (4)
  CONTOUR_SPUR = 1,         // spurs and loops under factor x (cell width + height) go (4)
  CONTOUR_SLIVER = 2,       // the shorter of two arcs between the same nodes (40)
  CONTOUR_BRIDGE = 3,       // arcs between two junctions (20)
  CONTOUR_THINNING = 4,     // vertices nearer than the larger cell side x (factor + 0.5) (1)
  CONTOUR_SIMPLIFY = 5,     // Douglas-Peucker tolerance, larger cell side x factor (0.3)
  CONTOUR_SMOOTHING = 6,    // smoothing half-window, rounded; 0 or less none (5)
  CONTOUR_SINGLE = 10,      // only the contour of this height
};

// A new layer of contours every `interval` (heights after the mesh's
// height factor), owned by the caller; null when no contour came out. A
// stop ends the level loop with the levels done so far.
KvtLayer* MakeContourLayer(KvtHMesh& mesh, double interval, const std::map<int, double>* options,
                           HxProgress* progress);

// Every interior vertex and every node moved toward where the mesh heights
// around it reach its level (z). Always 0.
int FitToMesh(KvtLayer& layer, KvtHMesh& mesh);
// The point moved by the level fractions of the box of half sides a, b
// around it; 1, or 0 (unchanged) when a corner height could not be had.
int FitPointToMesh(_FPOINT& point, KvtHMesh& mesh, double a, double b);
// (level - h0) / (h1 - h0) clamped to [-1, 1]; 0 for equal heights.
double LevelFraction(double h0, double h1, double level);
