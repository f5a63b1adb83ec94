// The steps of the layer's polygon topology that work on its tables
// directly (node attachment, boundary sides, the polygon table, nesting
// inserts, label-point searches, point-location descents). Only the
// topology operations of layer/ call them; the layer names this struct a
// friend.
#pragma once

#include <cstdint>
#include <vector>

#include "layer/KvtLayer.h"

class LayerNodeHash;
class PolyMask;
struct NestRootIndex;

struct LayerTopologySteps {
  // Attaches the arc end ref (+a start, -a end) to the first node of the
  // hash matching it (with z when exact), or to a new node.
  static void AttachArcEnd(KvtLayer& layer, int ref, LayerNodeHash& hash, int exact);
  // Inserts polygon id below parent (0: the root). areas holds the absolute
  // outer ring area per polygon ID, inner the inner points, candidates a
  // non-zero byte for each polygon whose box meets id's box.
  // With an index (a whole rebuild), the root's list is visited through it.
  static void InsertPolNesting(KvtLayer& layer, int id, int parent, const _FPOINT* inner, const double* areas,
                               int& rootCapacity, const BYTE* candidates, NestRootIndex* index = nullptr);
  // Inserts polygon id below parent by the start-point test (the first
  // vertex of one polygon inside the other), collecting the polygons it
  // encloses in `adopted` (given empty). With a source parent other than
  // the parent, that one's children whose start lies in id are collected
  // and left where they are. With `log`, every polygon whose child list
  // changes is logged first.
  static void InsertPolNestingByArc(KvtLayer& layer, int id, int parent, std::vector<int>& adopted, int log,
                                    int srcParent);
  // Upward-ray crossing parity over signed boundary arcs with the layer's
  // coordinate tolerance; 0 as soon as a reference names no live arc.
  static int RingCrossings(const KvtLayer& layer, const _FPOINT& p, const int32_t* refs, int count, int options);
  // Crossings of the ray from (a, b) along (c, d) with every listed arc.
  static int RayCrossCount(const KvtLayer& layer, double a, double b, double c, double d, const int32_t* refs,
                           int count);
  // The point of one polygon that nesting compares (outer ring only, closed):
  // the quick scan first unless the ring is micro, the full scan when that
  // point is not inside, the mean of the vertices when both fail.
  static _FPOINT NestingInnerPoint(const KvtLayer& layer, int id, const HxArray<_FPOINT>& ring, int micro,
                                   PolyMask& mask);
  // The label points of a polygon build (option bits 0-2), counting the
  // polygons too large for one in the statistics.
  static void PlaceBuiltLabelPoints(KvtLayer& layer, unsigned options, _POLBUILDSTAT& st, HxProgress* progress);
  // The end of the by-arc and by-point inserts: id gets the adopted list
  // (removed from parent's) and goes at the end of parent's list.
  static void HangPolBelow(KvtLayer& layer, int id, int parent, const std::vector<int>& adopted, int log);
  // The bulk label-point search behind GetPolInnerPoints and GetPolLabelPnts:
  // found[id] z 1 where a point was found (layer/topology/LabelPoints.cpp).
  static void CollectLabelPoints(KvtLayer& layer, std::vector<_FPOINT>& found, int position, int level,
                                 int selectedOnly, int forLabels, HxProgress* progress);
  // A new live polygon record along the ring (reversed and negated when
  // area is not positive), bounds, time and a row from srcRow; its ID or 0.
  static int AppendPolRecord(KvtLayer& layer, const int* ring, int n, double area, int srcRow);
  // GetPolInnerPoint with the method switch handed down: 1 the span
  // consumer for polygons without children, 0 the plain scan converter.
  static int PolInnerPoint(const KvtLayer& layer, int id, _FPOINT& out, int position, int level, int spanConsumer);
  // The descent of FindPolUnder; depth bounds it against looping child lists.
  static int FindPolDown(const KvtLayer& layer, const _FPOINT& p, int id, int options, const BYTE* mask, int depth);
  // Every arc's right and left polygon from the polygons' boundary lists.
  static void WriteBoundarySides(KvtLayer& layer);
  // Frees the polygon records and the root's child list and empties the table.
  static void ReleasePolTable(KvtLayer& layer);
  // Exchanges the layer's polygon table with `other` (records, count,
  // capacity); the cached polygon cover goes.
  static void SwapPolTable(KvtLayer& layer, LayerTable<_POL>& other);
  // Frees the boundary and child lists of records 0 to the table's count.
  static void FreePolLists(KvtLayer& layer, LayerTable<_POL>& table);
  // The nearest live polygon up the parent chain from `id` (0, the root, at worst).
  static int LiveAncestor(const KvtLayer& layer, int id);
};
