// The steps of the layer's polygon topology that work on its tables
// directly (node attachment, boundary sides, the polygon table, nesting
// inserts, label-point searches, point-location descents). Only the
// topology operations of layer/ call them; they reach the tables through
// ElementTables (layer/LayerElementTables.h).
#pragma once

#include <cstdint>
#include <vector>

#include "geom/PolyMask.h"
#include "layer/KvtLayer.h"

class LayerNodeHash;
struct NestRootIndex;

// The polygons on the right and the left of an arc (0: none).
struct ArcSidePair {
  int32_t right = 0, left = 0;
};

struct LayerTopologySteps {
  // The node of the arc end ref (+a start, -a end): the first node of the
  // hash matching it (with z when exact), or a new one (hashed, with no arc
  // list yet), set as the arc's N1 or N2; 0 for a dead arc (its vertices go).
  // The caller lists the end in the node.
  static int NodeForArcEnd(KvtLayer& layer, int ref, LayerNodeHash& hash, int exact);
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
  // Where p lies against signed boundary arcs: the exact upward ray, the
  // layer's coordinate tolerance next to a vertex and, under option 0x1,
  // beside a near-vertical side or on a side (PolContainsPoint's answer);
  // 0 as soon as a reference names no live arc.
  static int RingCrossings(const KvtLayer& layer, const _FPOINT& p, const int32_t* refs, int count, int options);
  // The point of one polygon that nesting compares (outer ring only, closed):
  // the quick scan first unless the ring is micro, the full scan when that
  // point is not inside, the mean of the vertices when both fail.
  static _FPOINT NestingInnerPoint(const KvtLayer& layer, int id, const HxArray<_FPOINT>& ring, int micro,
                                   PolyMask& mask);
  // The label points of a polygon build (option bits 0-2), counting the
  // polygons too large for one in the statistics; of the polygons from ID
  // `first` on (those a build added to the table).
  static void PlaceBuiltLabelPoints(KvtLayer& layer, unsigned options, _POLBUILDSTAT& st, HxProgress* progress,
                                    int first = 1);
  // The label point that build gives polygon id (z 1): 1 when found, 0 when
  // none is, -1 when its rings do not read, -2 when it is too large for one.
  // The layer is only read.
  struct BuiltLabelScratch {
    HxArray<_FPOINT> pts;
    PolyMaskToPnt spans;
    PolyMask scan;
  };
  static int BuiltLabelPoint(const KvtLayer& layer, int id, _FPOINT& at, BuiltLabelScratch& scratch);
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

  // ---- the layer's topology members (their forwarders are in KvtLayerForward.cpp) ----
  // Entry 0 the arc count it was made for, entry i the label segment of arc i.
  static void SetArcLabelSegments(KvtLayer& layer, std::vector<int> table);
  // The direction angle of a label: from the renderer's label-segment table
  // when it is current, else from the label point or the half-length point.
  static int GetArcLabelAngle(const KvtLayer& layer, int id, double* angle, int type);
  // Loop polygons (layer/topology/LoopPolygons.cpp): one polygon per closed
  // arc, not nested, the top level in ascending order of area; PolType
  // becomes 1. The number of polygons made; 0 leaves the old polygons.
  static int BuildLoopPolygons(KvtLayer& layer, int nArcOpt, unsigned nFlags, _POLBUILDSTAT* stat,
                               HxProgress* progress);
  // Adds (or replaces) the one-arc polygons of the closed arcs listed; the
  // number added. nFlags bit 0: micro arcs are flagged and skipped.
  static int AddLoopPolygons(KvtLayer& layer, const std::vector<int>& arcs, int nFlags);
  // Every live node into the hash (4096 buckets when it has none).
  static void HashNodes(const KvtLayer& layer, LayerNodeHash& hash);
  // The first live node of p's bucket matching p (with z when exact), or 0.
  static int FindHashedNode(const KvtLayer& layer, const _FPOINT& p, LayerNodeHash& hash, int exact);
  // The first live node matching p in its bucket or in those of the points
  // an epsilon away on either axis (a point beside the edge of a snapped
  // cell finds a node across it), or 0.
  static int FindHashedNodeNear(const KvtLayer& layer, const _FPOINT& p, LayerNodeHash& hash);
  // Rebuilds the nodes from the arc ends (option 1: ends match with z as well;
  // 0x10: keep the project's undo history). 1 done, 0 cancelled.
  static int BuildNodeHash(KvtLayer& layer, int options, HxProgress* progress);
  // Merges live nodes that lie at one point (the end nodes of `arcs`, or all
  // nodes); with `join` dissolves the kept nodes of degree 2. 1 when any merged.
  static int MergeCoincidentNodes(KvtLayer& layer, const std::vector<int>* arcs, int join, int level);
  // Right and left polygons of every arc from the boundary lists (+a: the
  // polygon lies right of the arc, -a: left), then the parent on the free
  // side of each child's arcs; keep: sides no polygon writes stay. 0
  // (nothing changed) when the layer has no polygons.
  static int UpdateArcSides(KvtLayer& layer, int keep);
  // The sides UpdateArcSides would write, by arc ID, the layer left as it is;
  // with `within`, those of the arcs whose boxes meet it (the others' are
  // what keep leaves).
  static std::vector<ArcSidePair> ArcSidesOf(const KvtLayer& layer, int keep, const _FRECT* within = nullptr);
  // Writes the sides from the boundary lists, then drops polygons: all of
  // them (mode 0; the attribute rows stay for a rebuild) or the selected
  // ones, the table going when no polygon is left. 1 when any was dropped.
  static int SetArcSidePolygons(KvtLayer& layer, int mode);
  // Nesting tree (layer/topology/PolNesting.cpp): every live polygon in the
  // child list of its PAR, record 0 the root. The rebuild nests each live
  // polygon below the innermost one whose outer ring holds it (areas
  // decide, equal areas stay siblings); PolType 1 sorts the top level by
  // area instead. innerPoints, when given, receives count + 1 points (not
  // live: 0, 0, 0). A stop while inner points are sought leaves the old
  // tree as it was; a stop while inserting puts the rest at the top level.
  static void RebuildPolNesting(KvtLayer& layer, int reserved, _FPOINT* innerPoints, HxProgress* progress);
  // 1 when the first vertex of a's first boundary arc lies inside b; 0 for
  // IDs outside 1..count, a not live or its first arc not a live arc.
  static int PolStartsInPol(const KvtLayer& layer, int a, int b);
  // Takes the polygon out of its parent's list, the parent taking over its
  // children (appended in their order, now naming it); its own PAR is left
  // as it was. 1 on success, 0 for a bad ID, a dead polygon or parent, or a
  // polygon missing from its parent's list.
  static int UnnestPol(KvtLayer& layer, int id);
  // InsertPolNestingByArc deciding by inner points alone (no areas, no candidate flags).
  static void InsertPolNestingByPoint(KvtLayer& layer, int id, int parent, std::vector<int>& adopted,
                                      const _FPOINT* inner);
  // A new polygon along the ring (stored reversed and negated when its area
  // is not positive), its attribute row from srcRow, appended to the
  // parent's child list (a negative parent: none). 0 for an empty ring.
  static int AddPol(KvtLayer& layer, const int* ring, int n, int srcRow, int parent);
  // The same with the ring's signed area when the caller has it (0: computed here).
  static int AddPolOfArea(KvtLayer& layer, const int* ring, int n, double area, int srcRow, int parent);
  // A polygon from a ring found by a local rebuild, unless a live polygon
  // has the same ring (any start, same direction); its row from the side
  // polygon along most of the ring (ties to the lowest ID; srcRow when
  // none), nested by start points below the root, with a label point (its
  // parent's placed point found again when the new one covers it). The new
  // ID, or 0.
  static int AddPolFromRing(KvtLayer& layer, const std::vector<int>& ring, int srcRow, int nestArg);
  // Point location. Options: 0x1 a boundary point counts as inside (the
  // ring test answers -1), 0x8000 an excluded polygon counts as ordinary,
  // 0x10000 the winding test is asked when the crossing test says outside.
  // The innermost polygon holding the point (0 none, holes included).
  static int FindPolAtPoint(const KvtLayer& layer, const _FPOINT& p, int start, int flags);
  static int GetPolDepthAtPoint(const KvtLayer& layer, const _FPOINT& p, int id, int depth);
  // The polygon deleted: out of its parent's child list, its children handed
  // to the parent (or the nearest live ancestor), its lists freed and its
  // attribute row cleared. 1, or 0 for a bad or dead ID.
  static int DeletePol(KvtLayer& layer, int id);
};
