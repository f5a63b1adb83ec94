/*
 * Builds grid lines from a layer's normal points and marks where X lines cross Y lines. The live
 * points are collected once, split by kind, grouped into lines by reference value and joined into
 * pieces; the pieces of both directions are then intersected. Both output vectors are emptied
 * first.
 */
#include "layer/ObliqueGrid.h"

#include <algorithm>
#include <map>

#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"

namespace {
constexpr uint8_t kGridX = 4, kGridY = 5;
constexpr uint32_t kDeleted = 0x2;

struct GridLine {
  double value = 0;
  std::vector<ObliqueSegment> pieces;
};

// The groups of one kind by their value, each sorted along its line (by the
// other reference coordinate) and joined point to point.
std::vector<GridLine> Lines(const std::vector<const _NRMPNT*>& all, uint8_t kind) {
  // Values are grouped by exact equality, so 10 and 10.001 make two lines. The map also hands the
  // lines out in ascending order of value.
  std::map<double, std::vector<const _NRMPNT*>> groups;
  for (const _NRMPNT* p : all) {
    if (p->CoordType != kind) continue;
    const _FPOINT r = PackedPointGet(&p->R);
    groups[kind == kGridX ? r.x : r.y].push_back(p);
  }
  std::vector<GridLine> out;
  for (auto& [value, members] : groups) {
    // The order comes from the reference position R, while the pieces join the positions from
    // GetP. Points with equal references keep their ID order.
    std::stable_sort(members.begin(), members.end(), [kind](const _NRMPNT* a, const _NRMPNT* b) {
      const _FPOINT ra = PackedPointGet(&a->R), rb = PackedPointGet(&b->R);
      return kind == kGridX ? ra.y < rb.y : ra.x < rb.x;
    });
    GridLine line;
    line.value = value;
    for (size_t i = 1; i < members.size(); ++i) line.pieces.emplace_back(members[i - 1]->GetP(), members[i]->GetP());
    // A group of one point has no piece and so takes no part in the crossings.
    if (!line.pieces.empty()) out.push_back(std::move(line));
  }
  return out;
}
}  // namespace

int LayerObliqueGrid(const KvtLayer& layer, std::vector<_NRMPNT>& points, std::vector<ObliqueSegment>& segments) {
  points.clear();
  segments.clear();
  std::vector<const _NRMPNT*> live;
  const int n = layer.GetElementCount(KIND_NRMPNT, 1);
  for (int id = 1; id <= n; ++id) {
    const _NRMPNT* p = layer.GetNrmPnt(id);
    if (p && p->Status == 1 && !(p->Flag & kDeleted)) live.push_back(p);
  }
  for (const _NRMPNT* p : live)
    if (p->CoordType != kGridX && p->CoordType != kGridY) points.push_back(*p);
  const std::vector<GridLine> xs = Lines(live, kGridX), ys = Lines(live, kGridY);
  for (const std::vector<GridLine>* lines : {&xs, &ys})
    for (const GridLine& l : *lines) segments.insert(segments.end(), l.pieces.begin(), l.pieces.end());
  // Each X piece is tested against each Y piece, so the work grows with the product: 90 pieces
  // each way make 8100 tests.
  for (const GridLine& x : xs)
    for (const GridLine& y : ys)
      for (const ObliqueSegment& a : x.pieces)
        for (const ObliqueSegment& b : y.pieces) {
          _FPOINT at;
          if (!SegmentCrossPoint(a.first, a.second, b.first, b.second, &at)) continue;
          _NRMPNT made{};
          made.Status = 1;
          made.CoordType = 1;
          made.SetP(at);
          // The crossing of the lines X 100 and Y 200 carries R (100, 200, 0), whatever its place
          // in P.
          PackedPointSet(&made.R, _FPOINT(x.value, y.value, 0));
          points.push_back(made);
        }
  return static_cast<int>(points.size());
}
