// Steps the rectangle extractions and clips share: attribute rows, points
// and mesh cells carried into the result.
#pragma once

#include <utility>
#include <vector>

#include "util/HxRecords.h"

class KvtLayer;
class HxProgress;

// Row `fromRow` of the source's table of the kind into row `row` (both above 0).
void CopyElementRow(KvtLayer& to, int kind, int row, const KvtLayer& from, int fromRow);
// Every live point inside the rectangle (edges inside), with its row.
void CopyPointsInRect(const KvtLayer& from, KvtLayer& to, const _FRECT& rect);
// The mesh grid scaled from the source's bounds to the result's, and every
// cell whose centre lies inside the rectangle placed in it, with its row;
// the cells sorted and packed.
void CopyMeshCellsInRect(const KvtLayer& from, KvtLayer& to, const _FRECT& rect, const _FRECT& fromBounds,
                         const _FRECT& toBounds);
// The unions of nodes, arcs, polygons and points (maps in that order:
// source ID -> result ID) with their mapped members; empty ones are not made.
void CarryUnions(const KvtLayer& src, KvtLayer& out, const std::vector<int>* maps[4]);
// Every live result node at a source node's place (with z) takes its row;
// nodeMap (when given) records source -> result.
void CopyNodeRowsByPosition(KvtLayer& src, KvtLayer& out, std::vector<int>* nodeMap);
// Each result arc with a source arc takes its row, and a copy of its shape
// record when the vertex counts agree (the arc was not cut).
void CopyArcRowsAndShapes(KvtLayer& src, KvtLayer& out, const std::vector<int>& arcSource);
// The pieces of every live arc inside the rectangle as arcs of `to`, each
// with its arc's row; a stop from the progress object ends the walk.
void CopyClippedArcs(const KvtLayer& from, KvtLayer& to, const _FRECT& rect, HxProgress* progress);
// Inserts vertices evenly where a segment's x difference exceeds the step
// (int(|dx| / step + 0.5) of them); z interpolated or 0. A step of 0 or
// less inserts nothing.
void DensifyArcs(KvtLayer& layer, double step, bool keepZ);

// The source polygon holding a point (live), or 0: FindPolAtPoint's answer
// (no flags). A point in the rectangle is sought only under the top-level
// polygons whose boxes meet it (listed at the first ask), any other through
// the whole list: for the pieces of a clip, which lie in its rectangle.
class SourcePolLocator {
public:
  SourcePolLocator(const KvtLayer& src, const _FRECT& rect);
  int At(const _FPOINT& p);

private:
  int Live(int id) const;
  void List();
  const KvtLayer& m_src;
  const _FRECT m_rect;
  std::vector<std::pair<int, _FRECT>> m_tops;
  bool m_listed = false;
};
