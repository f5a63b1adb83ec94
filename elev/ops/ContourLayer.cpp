// Contour lines of a height mesh as a vector layer.
#include "elev/ops/ContourLayer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "elev/KvtHMesh.h"
#include "layer/KvtLayer.h"
#include "layer/ops/ContourFilters.h"
#include "layer/ops/Overlay.h"
#include "layer/topology/Generalize.h"
#include "layer/topology/SegNetwork.h"
#include "util/HxProgress.h"

namespace {

constexpr int kFilterCycles = 10;
constexpr int kPassRuns = 100;

double Option(const std::map<int, double>* options, int key, double fallback) {
  if (!options) return fallback;
  const auto it = options->find(key);
  return it == options->end() ? fallback : it->second;
}

// The height class of a cell; the absent marker stays itself.
int64_t CellClass(int32_t v, double factor, double interval) {
  // An absent cell gives no border at all, as AddBorder drops it, while a cell without data counts
  // as class 0 and is outlined against neighbours of other classes.
  if (v == kHMeshAbsent) return kHMeshAbsent;
  if (v == kHMeshNoData) return 0;
  // Floor keeps the classes even across zero: with factor 0.1 and interval 50, a stored 1234 is
  // 123.4 and falls in class 2, while -100 is -10 and falls in class -1.
  return static_cast<int64_t>(std::floor(v * factor / interval));
}

struct ClassFilter {
  bool single = false;
  int64_t only = 0;
  bool Takes(int64_t l) const { return !single || l == only; }
};

using LevelSegments = std::map<int64_t, std::vector<std::pair<_FPOINT, _FPOINT>>>;

// The border between two cells of classes c0 and c1 as a segment of every
// class from the lower + 1 to the higher.
void AddBorder(LevelSegments& out, int64_t c0, int64_t c1, const _FPOINT& a, const _FPOINT& b,
               const ClassFilter& filter) {
  // A step over several classes puts the same segment into each level crossed: classes 2 and 5
  // give it to levels 3, 4 and 5. Level l thus separates cells below l from cells of l or more.
  if (c0 == c1 || c0 == kHMeshAbsent || c1 == kHMeshAbsent) return;
  const int64_t lo = std::min(c0, c1), hi = std::max(c0, c1);
  for (int64_t l = lo + 1; l <= hi; ++l)
    if (filter.Takes(l)) out[l].emplace_back(a, b);
}

// Repeats the pass until a run changes nothing (at most 100 runs); the
// number of productive runs, or 0 when every run changed something.
template <typename Pass>
int RunPass(Pass pass) {
  for (int run = 0; run < kPassRuns; ++run)
    if (pass() == 0) return run;
  return 0;
}

// Drops the vertices nearer than the spacing to the last kept one (the end
// vertices stay); the number dropped.
int ThinArcs(KvtLayer& layer, double spacing) {
  int dropped = 0;
  const double s2 = spacing * spacing;
  std::vector<_FPOINT> kept;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    _ARC* a = layer.GetArc(i);
    if (!a || a->Status != 1 || !a->AP || a->nAP <= 2) continue;
    kept.assign(1, a->AP[0]);
    for (int k = 1; k < a->nAP - 1; ++k) {
      const double dx = a->AP[k].x - kept.back().x, dy = a->AP[k].y - kept.back().y;
      // The distance is taken from the last kept vertex, not from the previous one. With spacing
      // 1.5 and vertices at 0, 1, 2, 3 and 4 along a line, 0, 2 and the end 4 remain.
      if (dx * dx + dy * dy >= s2) kept.push_back(a->AP[k]);
    }
    kept.push_back(a->AP[a->nAP - 1]);
    // A closed ring keeps at least its triangle.
    const int n = static_cast<int>(kept.size());
    // An arc that starts and ends at one node repeats its first point as its last, so a triangle
    // needs four points. A ring that would fall below that is left as it was.
    if (n == a->nAP || (a->N1 == a->N2 && n < 4)) continue;
    std::copy(kept.begin(), kept.end(), a->AP);
    dropped += a->nAP - n;
    a->nAP = n;
  }
  return dropped;
}

void SetFrameFromMesh(KvtLayer& layer, const KvtHMesh& mesh) {
  _COORDINFO& c = layer.InfoForEdit();
  c.CoordType = static_cast<uint8_t>(mesh.GetCoordType());
  c.JGD = static_cast<uint8_t>(mesh.GetDatum());
  const _FRECT& e = mesh.Extent();
  // The mesh corners go into the degree set for coordinate type 2 and into the rectangular set
  // otherwise, so the type has to be stored first. They run from the lower left by way of the
  // upper left.
  CoordInfoPoint* q = c.CoordType == 2 ? c.DegQP : c.RectQP;
  const _FPOINT corners[4] = {_FPOINT(e.x1, e.y1), _FPOINT(e.x1, e.y2), _FPOINT(e.x2, e.y2), _FPOINT(e.x2, e.y1)};
  StoreCorners(corners, q);
  c.RectKei = static_cast<uint32_t>(mesh.GetKei());
  c.UtmZone = static_cast<uint32_t>(mesh.GetUtmZone());
  layer.Update();
}

// One level's arcs cleaned, smoothed, fitted and thinned in place.
void CleanLevel(KvtLayer& level, KvtHMesh& mesh, const std::map<int, double>* options, double cw, double ch,
                HxProgress* sub) {
  // The limits follow the cell size: with cells of 10 by 10 the defaults are an area of 400 and
  // lengths of 80, 800 and 400. The tiny addends keep each limit above zero when its factor is 0.
  const double area = Option(options, CONTOUR_RING_AREA, 4.0) * cw * ch + 1e-12;
  const double spur = Option(options, CONTOUR_SPUR, 4.0) * (cw + ch) + 1e-6;
  const double sliver = Option(options, CONTOUR_SLIVER, 40.0) * (cw + ch) + 1e-6;
  const double bridge = Option(options, CONTOUR_BRIDGE, 20.0) * (cw + ch) + 1e-6;
  level.RebuildPolygons(0, 1, 1, nullptr, sub);
  // Removing arcs in one filter can give another new work, so the three are run in turn until a
  // cycle reports no productive run, at most ten times.
  for (int cycle = 0; cycle < kFilterCycles; ++cycle) {
    int count = RunPass([&] { return FilterSmallLoops(level, area); });
    count += RunPass([&] { return FilterParallelArcs(level, sliver); });
    count += RunPass([&] { return FilterDanglingArcs(level, spur) + FilterBridgeArcs(level, bridge); });
    if (count == 0) break;
  }
  level.SetArcSidePolygons(0);
  level.Pack();
  level.CheckTopology(-1, nullptr, sub);
  ShiftLoopStarts(level);
  level.CheckTopology(-1, nullptr, sub);
  const double width = Option(options, CONTOUR_SMOOTHING, 5);
  // Rounds half away from zero: 2.5 becomes 3 and -2.5 becomes -3. A result of 0 or less leaves
  // out the smoothing.
  const int half = static_cast<int>(width < 0 ? std::ceil(width - 0.5) : std::floor(width + 0.5));
  if (half > 0) {
    SmoothAllArcs(level, half);
    level.CheckTopology(-1, nullptr, sub);
  }
  FitToMesh(level, mesh);
  const double side = std::max(cw, ch);
  // With a larger cell side of 10 and the default factor 1, vertices closer than 15 to the last
  // kept one go. Thinning comes after the fit, so it measures the fitted positions.
  const double spacing = side * (Option(options, CONTOUR_THINNING, 1.0) + 0.5);
  for (int run = 0; run < kPassRuns && ThinArcs(level, spacing) > 0; ++run) {
  }
  const double tolerance = side * Option(options, CONTOUR_SIMPLIFY, 0.3);
  for (int i = 1; i <= level.GetTableCount(KIND_ARC); ++i)
    if (level.IsLive(KIND_ARC, i, 0)) GeneralizeArc(level, i, 4, tolerance);
  level.Pack();
  level.CheckTopology(-1, nullptr, sub);
}

}  // namespace

double LevelFraction(double h0, double h1, double level) {
  // Equal heights would divide by zero. Otherwise, from 100 to 110, level 105 gives 0.5 and level
  // 130 gives 3, cut to 1.
  if (h0 == h1) return 0;
  return std::clamp((level - h0) / (h1 - h0), -1.0, 1.0);
}

int FitPointToMesh(_FPOINT& point, KvtHMesh& mesh, double a, double b) {
  double h[4];
  // Corner order is lower left, upper left, upper right, lower right; the four edge fractions
  // below rely on these indexes.
  const _FPOINT at[4] = {_FPOINT(point.x - a, point.y - b), _FPOINT(point.x - a, point.y + b),
                         _FPOINT(point.x + a, point.y + b), _FPOINT(point.x + a, point.y - b)};
  // All four heights are read before the point is touched, so a failure on any corner leaves it
  // whole. As the fractions are clamped, a point moves by at most a in x and b in y.
  for (int i = 0; i < 4; ++i)
    if (!mesh.GetHeightAt(at[i], &h[i], 0)) return 0;
  const double z = point.z;
  const double top = LevelFraction(h[1], h[2], z), bottom = LevelFraction(h[0], h[3], z);
  const double left = LevelFraction(h[0], h[1], z), right = LevelFraction(h[3], h[2], z);
  point.x += (top + bottom) / 2 * a;
  point.y += (left + right) / 2 * b;
  return 1;
}

int FitToMesh(KvtLayer& layer, KvtHMesh& mesh) {
  if (mesh.GetWidth() <= 0 || mesh.GetHeight() <= 0) return 0;
  const _FRECT& e = mesh.Extent();
  // Half a cell each way, so the box around a point is one cell in size. The size check above also
  // keeps these divisions from a zero.
  const double a = (e.x2 - e.x1) / mesh.GetWidth() / 2, b = (e.y2 - e.y1) / mesh.GetHeight() / 2;
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    _ARC* arc = layer.GetArc(i);
    if (!arc || arc->Status != 1 || !arc->AP) continue;
    // The end vertices are left out here because they belong to nodes. Each node is fitted once
    // below and its arcs' ends are then set to it, which keeps the arcs joined.
    for (int k = 1; k < arc->nAP - 1; ++k) FitPointToMesh(arc->AP[k], mesh, a, b);
  }
  for (int i = 1; i <= layer.GetTableCount(KIND_NODE); ++i) {
    _NODE* n = layer.GetNode(i);
    if (!n || n->Status != 1) continue;
    FitPointToMesh(n->P, mesh, a, b);
    for (int k = 0; k < n->nA; ++k) {
      _ARC* arc = layer.GetArc(ArcNumber(n->A[k]));
      if (!arc || !arc->AP || arc->nAP < 1) continue;
      // The sign of the arc reference tells which end lies at the node: positive is the first
      // point, otherwise the last. Only x and y are copied, so the arc keeps its own z.
      _FPOINT& end = n->A[k] > 0 ? arc->AP[0] : arc->AP[arc->nAP - 1];
      end.x = n->P.x;
      end.y = n->P.y;
    }
  }
  return 0;
}

KvtLayer* MakeContourLayer(KvtHMesh& mesh, double interval, const std::map<int, double>* options,
                           HxProgress* progress) {
  const int cols = mesh.GetWidth(), rows = mesh.GetHeight();
  const int32_t* cells = mesh.GetData();
  // Written as a negated comparison so that an interval that is not a number is refused along with
  // zero and negative ones.
  if (!(interval > 0) || cols <= 0 || rows <= 0 || !cells) return nullptr;
  ClassFilter filter;
  if (options && options->count(CONTOUR_SINGLE)) {
    filter.single = true;
    // The height asked for is taken down to a class: 120 with interval 50 gives class 2, so the
    // contour at 100 is the one drawn.
    filter.only = static_cast<int64_t>(std::floor(options->at(CONTOUR_SINGLE) / interval));
  }
  const _FRECT e = mesh.Extent();
  const double cw = (e.x2 - e.x1) / cols, ch = (e.y2 - e.y1) / rows;
  const double factor = mesh.GetHeightFactor();

  LevelSegments segments;
  // One buffer serves the scan by rows and the scan by columns, hence the larger of the two
  // counts.
  std::vector<int64_t> line(static_cast<size_t>(std::max(cols, rows)));
  for (int i = 0; i < rows; ++i) {
    const int32_t* row = cells + static_cast<size_t>(i) * cols;
    for (int k = 0; k < cols; ++k) line[static_cast<size_t>(k)] = CellClass(row[k], factor, interval);
    const double y0 = e.y1 + ch * i, y1 = y0 + ch;
    // Neighbours within a row share an upright border. The scan starts at the second cell, so the
    // outer edge of the mesh gives no segment and a contour reaching it stays open there.
    for (int k = 1; k < cols; ++k) {
      const double x = e.x1 + cw * k;
      AddBorder(segments, line[static_cast<size_t>(k - 1)], line[static_cast<size_t>(k)], _FPOINT(x, y0),
                _FPOINT(x, y1), filter);
    }
  }
  // The second scan goes down each column and collects the level borders between rows; together
  // the two scans meet each inner cell border once.
  for (int m = 0; m < cols; ++m) {
    for (int n = 0; n < rows; ++n) line[static_cast<size_t>(n)] = CellClass(cells[static_cast<size_t>(n) * cols + m], factor, interval);
    const double x0 = e.x1 + cw * m, x1 = x0 + cw;
    for (int n = 1; n < rows; ++n) {
      const double y = e.y1 + ch * n;
      AddBorder(segments, line[static_cast<size_t>(n - 1)], line[static_cast<size_t>(n)], _FPOINT(x0, y),
                _FPOINT(x1, y), filter);
    }
  }
  if (segments.empty()) return nullptr;
  if (progress) progress->SetText(u"Filtering...");
  std::unique_ptr<HxProgress> sub;
  if (progress) {
    sub.reset(progress->CreateChild());
    if (sub) sub->Setup(17, 1, -1, -1, -1);
  }
  // Each height is composed on its own: the network finds segment ends by
  // position alone, and one cell border may carry several heights.
  std::unique_ptr<KvtLayer> result;
  const int total = static_cast<int>(segments.size());
  int index = 0;
  for (const auto& [cls, list] : segments) {
    if (progress && ((sub && sub->IsCancelled()) || progress->IsCancelled() || progress->Step(index, total))) break;
    ++index;
    // Class l starts at l times the interval, so the outline of class 3 at interval 50 carries
    // height 150.
    const double z = static_cast<double>(cls) * interval;
    KvtSegNetwork net;
    net.Reserve(static_cast<int>(list.size()));
    for (const auto& [a, b] : list) net.AddSegment(_FPOINT(a.x, a.y, z), _FPOINT(b.x, b.y, z));
    if (net.ComposeToNewLayer(mesh.GetCoordType(), sub.get()) < 0) break;
    std::unique_ptr<KvtLayer> level = net.TakeLayer();
    if (!level) continue;
    if (!mesh.GetTitle().empty()) level->SetTitle(mesh.GetTitle());
    SetFrameFromMesh(*level, mesh);
    JoinDegreeTwoNodes(*level, 2, 0);
    CleanLevel(*level, mesh, options, cw, ch, sub.get());
    // Filtering may have removed every arc of a level; it then adds nothing, and if this happens
    // to all levels the result is null.
    if (level->CountArcs() == 0) continue;
    // The first level with arcs left becomes the result and later ones are merged into it, so the
    // smoothing and filtering of one height never see the arcs of another.
    if (!result) result = std::move(level);
    else result->MergeLayer(level.get(), 1, nullptr);
  }
  if (!result) return nullptr;
  result->UpdateAllBounds();
  result->RefreshTables(0xffff);
  return result.release();
}
