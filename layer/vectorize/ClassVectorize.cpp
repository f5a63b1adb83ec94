// Class images into polygon layers, and the filtering operations it runs on
// each level's layer.
#include "layer/vectorize/ClassVectorize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "coord/CoordInfo.h"
#include "image/RasterDesc.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBounds.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/Generalize.h"
#include "layer/ops/ContourFilters.h"
#include "layer/ops/Overlay.h"
#include "layer/topology/SegNetwork.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxRecords.h"
#include "util/HxProgress.h"

namespace {

bool LiveArc(const _ARC* a) { return a && a->Status == 1 && a->AP && a->nAP >= 2; }
// The number of live arcs of the layer.
int ArcCount(const KvtLayer& layer) { return layer.GetTableCount(KIND_ARC); }

// The parameters of one run.
struct Tuning {
  double area, dangle, parallel, junction, thinning, simplify;
  int halfWindow;
};

Tuning TuningOf(const VectorizeParams* params, double px, double py) {
  auto value = [&](int key, double fallback) {
    if (params) {
      const auto it = params->find(key);
      if (it != params->end()) return it->second;
    }
    return fallback;
  };
  Tuning t;
  t.area = value(0, 4.0) * px * py + 1e-12;
  t.dangle = value(1, 4.0) * (px + py) + 1e-6;
  t.parallel = value(2, 40.0) * (px + py) + 1e-6;
  t.junction = value(3, 20.0) * (px + py) + 1e-6;
  t.thinning = std::max(px, py) * (value(4, 1.0) + 0.5);
  t.simplify = std::max(px, py) * value(5, 0.3);
  t.halfWindow = static_cast<int>(HxRound(value(6, 5)));
  return t;
}

// Runs a removal up to `cap` passes until one removes nothing; the passes
// before that one, or 0 when every pass removed something.
template <class Pass>
int UntilNothing(int cap, Pass pass) {
  for (int i = 0; i < cap; ++i)
    if (pass() == 0) return i;
  return 0;
}

// The filtering of one level's layer: at most ten cycles of the removals.
void FilterLevel(KvtLayer& level, const Tuning& t) {
  for (int cycle = 0; cycle < 10; ++cycle) {
    int total = UntilNothing(100, [&] { return FilterSmallLoops(level, t.area); });
    total += UntilNothing(100, [&] { return FilterParallelArcs(level, t.parallel); });
    total += UntilNothing(100, [&] {
      return FilterDanglingArcs(level, t.dangle) + FilterBridgeArcs(level, t.junction);
    });
    if (total == 0) break;
  }
}

// The thinning of every arc: method 3 until a pass changes nothing (at most
// 100 passes), then Douglas-Peucker once.
void ThinLevel(KvtLayer& level, const Tuning& t) {
  for (int pass = 0; pass < 100; ++pass) {
    int changed = 0;
    for (int id = 1; id <= ArcCount(level); ++id)
      if (LiveArc(level.GetArc(id))) changed += GeneralizeArc(level, id, 3, t.thinning);
    if (changed == 0) break;
  }
  if (t.simplify > 0)
    for (int id = 1; id <= ArcCount(level); ++id)
      if (LiveArc(level.GetArc(id))) GeneralizeArc(level, id, 4, t.simplify);
}

// The arcs of one level, traced from the pixel edges of the image and
// composed; null when the level has no boundary inside the image.
std::unique_ptr<KvtLayer> TraceLevel(const BYTE* bits, int w, int h, size_t stride, const _FRECT& B, double px,
                                     double py, int level, int coordType, HxProgress* progress) {
  KvtSegNetwork net;
  auto v = [&](int col, int row) { return static_cast<int>(bits[static_cast<size_t>(row) * stride + col]); };
  auto crosses = [&](int a, int b) { return std::min(a, b) < level && level <= std::max(a, b); };
  const double z = level;
  // Vertical edges between columns k - 1 and k, then horizontal ones between rows n - 1 and n.
  for (int i = 0; i < h; ++i)
    for (int k = 1; k < w; ++k)
      if (crosses(v(k - 1, i), v(k, i)))
        net.AddSegment(_FPOINT(B.x1 + px * k, B.y1 + py * i, z), _FPOINT(B.x1 + px * k, B.y1 + py * (i + 1), z));
  for (int m = 0; m < w; ++m)
    for (int n = 1; n < h; ++n)
      if (crosses(v(m, n - 1), v(m, n)))
        net.AddSegment(_FPOINT(B.x1 + px * m, B.y1 + py * n, z), _FPOINT(B.x1 + px * (m + 1), B.y1 + py * n, z));
  if (net.GetCount() == 0 || net.ComposeToNewLayer(coordType, progress) <= 0) return nullptr;
  return net.TakeLayer();
}

// The levels present: every l with some neighbouring pair of pixels on
// either side of it, ascending.
std::vector<int> LevelsOf(const BYTE* bits, int w, int h, size_t stride) {
  bool seen[257] = {};
  auto v = [&](int col, int row) { return static_cast<int>(bits[static_cast<size_t>(row) * stride + col]); };
  auto mark = [&](int a, int b) {
    for (int l = std::min(a, b) + 1; l <= std::max(a, b); ++l) seen[l] = true;
  };
  for (int i = 0; i < h; ++i)
    for (int k = 1; k < w; ++k)
      if (v(k - 1, i) != v(k, i)) mark(v(k - 1, i), v(k, i));
  for (int m = 0; m < w; ++m)
    for (int n = 1; n < h; ++n)
      if (v(m, n - 1) != v(m, n)) mark(v(m, n - 1), v(m, n));
  std::vector<int> levels;
  for (int l = 1; l <= 255; ++l)
    if (seen[l]) levels.push_back(l);
  return levels;
}

}  // namespace

// ---- the pull onto the class edges --------------------------------------------------------

double EdgeCrossingFraction(double p, double q, double z) {
  if (p == q) return 0;
  return std::clamp((z - p) / (q - p), -1.0, 1.0);
}

namespace {

// The point moved onto the class edge of its level (z) from the four pixels
// around it (c1 lower left, c2 upper left, c3 upper right, c4 lower right of
// the point); unchanged when one of them lies outside the image. Along each
// pair of pixel centres that the level separates, the edge lies where the
// values, taken as linear between the centres, cross z - 0.5 (values are
// whole numbers: l and above on one side, below l on the other); the point
// takes the mean of the crossings of its two rows (columns). Pairs of equal
// values say nothing and are left out, so a straight edge between two
// classes stays on the pixel border it was traced on when the classes are
// neighbours, and moves towards the farther class otherwise.
void RefineVertexToEdge(_FPOINT& p, const KvtImage& image, double a, double b) {
  const int c1 = image.GetValueAt(_FPOINT(p.x - a, p.y - b));
  const int c2 = image.GetValueAt(_FPOINT(p.x - a, p.y + b));
  const int c3 = image.GetValueAt(_FPOINT(p.x + a, p.y + b));
  const int c4 = image.GetValueAt(_FPOINT(p.x + a, p.y - b));
  if (c1 < 0 || c2 < 0 || c3 < 0 || c4 < 0) return;
  const double z = p.z - 0.5;
  // The offset from the point of the crossing between centres at -half and
  // +half, averaged over the pairs that cross.
  auto shift = [&](int p1, int q1, int p2, int q2, double half) {
    double sum = 0;
    int n = 0;
    for (const auto& [from, to] : {std::pair<int, int>{p1, q1}, std::pair<int, int>{p2, q2}}) {
      if (from == to || (z - from) * (z - to) > 0) continue;
      sum += (2 * EdgeCrossingFraction(from, to, z) - 1) * half;
      ++n;
    }
    return n ? sum / n : 0.0;
  };
  const double dx = shift(c2, c3, c1, c4, a);
  const double dy = shift(c1, c2, c4, c3, b);
  p.x += dx;
  p.y += dy;
}

}  // namespace

int RefineToImageEdges(KvtLayer& layer, const KvtImage& image) {
  _FRECT B;
  const int w = image.GetWidth(), h = KvtImage::GetHeight(&image);
  if (!image.GetBounds(B) || w <= 0 || h <= 0) return 0;
  const double a = B.Width() / w / 2, b = B.Height() / h / 2;
  for (int id = 1; id <= ArcCount(layer); ++id) {
    _ARC* arc = layer.GetArc(id);
    if (!LiveArc(arc)) continue;
    for (int i = 1; i + 1 < arc->nAP; ++i) RefineVertexToEdge(arc->AP[i], image, a, b);
  }
  for (int node = 1; node <= layer.GetTableCount(KIND_NODE); ++node) {
    _NODE* n = layer.GetNode(node);
    if (!n || n->Status != 1) continue;
    RefineVertexToEdge(n->P, image, a, b);
    for (int i = 0; i < n->nA && n->A; ++i) {
      _ARC* arc = layer.GetArc(ArcNumber(n->A[i]));
      if (!LiveArc(arc)) continue;
      _FPOINT& end = n->A[i] > 0 ? arc->AP[0] : arc->AP[arc->nAP - 1];
      end.x = n->P.x;
      end.y = n->P.y;
    }
  }
  for (int id = 1; id <= ArcCount(layer); ++id)
    if (LiveArc(layer.GetArc(id))) UpdateArc(layer, id, 0);
  return 0;
}

// ---- the vectoriser ---------------------------------------------------------------------

std::unique_ptr<KvtLayer> VectorizeClassImage(const KvtImage& image, const VectorizeParams* params,
                                              HxProgress* progress) {
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(&image);
  const BYTE* bits = KvtImage::GetBits(&image);
  const int w = image.GetWidth(), h = KvtImage::GetHeight(&image);
  _FRECT B;
  if (!dib || !bits || dib->biBitCount != 8 || w < 1 || h < 1 || static_cast<long long>(w) * h > kVectorizeMaxPixels ||
      !image.GetBounds(B) || !(B.Width() > 0) || !(B.Height() > 0))
    return nullptr;
  const size_t stride = DibRowBytes(8ull * static_cast<uint64_t>(w));
  const double px = B.Width() / w, py = B.Height() / h;
  const Tuning tuning = TuningOf(params, px, py);
  const std::vector<int> levels = LevelsOf(bits, w, h, stride);
  if (levels.empty()) return nullptr;
  std::unique_ptr<HxProgress> child;
  if (progress) {
    progress->SetText(u"Filtering...");
    child.reset(progress->CreateChild());
    if (child) child->Setup(17, 1, -1, -1, -1);
  }
  const int coordType = image.Info().CoordType;
  std::unique_ptr<KvtLayer> result;
  for (size_t index = 0; index < levels.size(); ++index) {
    if (child && child->IsCancelled()) break;
    if (progress && progress->Step(static_cast<int>(index), static_cast<int>(levels.size()))) break;
    std::unique_ptr<KvtLayer> level =
        TraceLevel(bits, w, h, stride, B, px, py, levels[index], coordType, child.get());
    if (!level) continue;
    LayerEditSteps::SetCoordInfo(*level, image.Info());
    level->SetBounds(B);
    if (!image.GetTitle().empty()) level->SetTitle(image.GetTitle());
    JoinDegreeTwoNodes(*level, 2, 1);
    _POLBUILDSTAT stat{};
    RebuildPolygons(*level, 0, 1, 1, &stat, child.get());
    FilterLevel(*level, tuning);
    LayerTopologySteps::UpdateArcSides(*level, 0);
    LayerEditSteps::Pack(*level);
    CheckTopology(*level, -1, nullptr, child.get());
    ShiftLoopStarts(*level);
    CheckTopology(*level, -1, nullptr, child.get());
    if (tuning.halfWindow > 0) {
      SmoothAllArcs(*level, tuning.halfWindow);
      for (int id = 1; id <= ArcCount(*level); ++id)
        if (LiveArc(level->GetArc(id))) UpdateArc(*level, id, 0);
      CheckTopology(*level, -1, nullptr, child.get());
    }
    RefineToImageEdges(*level, image);
    ThinLevel(*level, tuning);
    LayerEditSteps::Pack(*level);
    CheckTopology(*level, -1, nullptr, child.get());
    // The edits above delete and re-make arcs; the faces are built once more
    // so that every polygon names live arcs.
    RebuildPolygons(*level, 0, 1, 1, &stat, child.get());
    if (!result) {
      result = std::move(level);
    } else {
      // Arcs with their nodes (1) and the polygons (4): arcs alone would
      // leave the result with the first level's polygons only.
      LayerEditSteps::MergeLayer(*result, level.get(), 1 | 4, nullptr);
    }
  }
  if (result) {
    result->UpdateAllBounds();
    result->RefreshTables(0xFFFF);
  }
  return result;
}
