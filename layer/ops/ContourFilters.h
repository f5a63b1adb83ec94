// Cleaning of a layer of contour lines (every vertex carries its level in
// z; an arc's level key is its second vertex's z x 1000, rounded): removal
// passes for lenses, bridges, spurs and small loops, loop starts moved off
// junctions, and the levels of the layer. Each removal pass ends by joining
// the arcs at nodes left with two arc ends and packing.
#pragma once

#include <vector>

class KvtLayer;

// The shorter of open arcs joining the same two nodes, when below the length.
int FilterParallelArcs(KvtLayer& layer, double maximumLength);
// Open arcs between two nodes of three or more arc ends, below the length.
int FilterBridgeArcs(KvtLayer& layer, double maximumLength);
// Loops and arcs with a free end, below the length.
int FilterDanglingArcs(KvtLayer& layer, double maximumLength);
// Polygons of one arc whose area (either orientation) is below the
// maximum, with their arc.
int FilterSmallLoops(KvtLayer& layer, double maximumArea);
// At every node of four or more arc ends, its first loop restarted half way round. The loops moved.
int ShiftLoopStarts(KvtLayer& layer);
// Every live arc of more than four vertices smoothed over the half-window
// (a closed arc as a ring, an open one with its end vertices kept); z is
// kept. Boxes are left to the caller. The arcs changed.
int SmoothAllArcs(KvtLayer& layer, int halfWindow);
// The distinct level keys in ascending order (appended); their number.
int GetContourLevels(const KvtLayer& layer, std::vector<int>& levels);
// A new layer with the arcs of the level key (within 0.001 of key / 1000).
KvtLayer* ExtractContourLevel(KvtLayer& layer, int key);
