// Geometry repairs of an arc network: clusters of very short arcs collapsed
// into one node, T-junctions straightened, short chamfers squared off, and
// nodes sewn together across a straight sheet edge. Edits: they run under
// the project's lock and write positions, vertices and status directly.
#pragma once

#include "layer/LayerRecords.h"
#include "util/HxArray.h"

class KvtLayer;

// Collapses every cluster of arcs shorter than d into one node at the mean
// of the removed nodes. 1 when any.
int CollapseShortArcs(KvtLayer& layer, double d);
// Collapses the cluster of the arc when it is shorter than d: the arc, its
// end nodes (into `removed`) and in turn the short arcs at those nodes die,
// and the other arcs at those nodes end at a new node at the nodes' mean.
// The new node's ID; 0 when none was made.
int CollapseShortArc(KvtLayer& layer, int arc, HxArray<int>& removed, double d);
// Every node of three arcs straightened (or, with fallback 1, centred); the
// number of nodes moved.
int StraightenJunctions(KvtLayer& layer, double d, int fallback);
// Moves a T-junction node onto its through line; 1 when moved.
int StraightenTJunction(KvtLayer& layer, int node, double d);
// Moves the node to the middle of its arcs' near vertices; 1.
int CentreJunction(KvtLayer& layer, int node, double d);
// Squares off the short chamfers of every arc of more than two vertices;
// the number of arcs looked at.
int SquareShortCorners(KvtLayer& layer, double d);
void SquareArcCorners(KvtLayer& layer, int arc, double d);
// Node pairs on either side of x = a (within b across, c along) moved onto
// the line and merged; the number of pairs. SewNodesAtY the same about
// y = a (within c across, b along).
int SewNodesAtX(KvtLayer& layer, double a, double b, double c);
int SewNodesAtY(KvtLayer& layer, double a, double b, double c);
// The planar length of an arc record: its segments' lengths in stored coordinates.
double ArcPlanarLength(const _ARC& arc);
// The crossing of line p1p2 with line p3p4 when both line parameters are
// below 5 in magnitude, else the midpoint of p2 and p4.
_FPOINT CrossLinesNear(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4);
