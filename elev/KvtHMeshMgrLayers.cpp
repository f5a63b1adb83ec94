// Layers and colour classes made from a project's meshes: contour lines and
// elevation points as new layers, the neighbours of a mesh, the colour
// range and equal-count colour classes of slot 0, and the crop of a DIB.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "image/DibColour.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "util/HxProgress.h"

namespace {

// The tolerance is absolute. From 524288 upward neighbouring doubles lie more than 1e-10 apart, so
// for such coordinates the test amounts to exact equality.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-10; }

bool SameRect(const _FRECT& a, const _FRECT& b) {
  return Near(a.x1, b.x1) && Near(a.y1, b.y1) && Near(a.x2, b.x2) && Near(a.y2, b.y2);
}

// The cast selects the SetData of the CoordInfo base by name, even if KvtLayer declares one of its
// own.
std::unique_ptr<KvtLayer> LayerInFrame(const CoordInfo& frame) {
  auto layer = std::make_unique<KvtLayer>();
  static_cast<CoordInfo*>(layer.get())->SetData(frame.GetCoordInfo());
  return layer;
}

}  // namespace

// Shifts the mesh's own rectangle by its full width or height and looks for a mesh with exactly
// that extent, so a neighbour of another size is not found. Directions start at the low-x side (1)
// and pass through high y (3), high x (5) and low y (7), with the corners between them. For an
// extent of (0,0)-(10,5), direction 4 looks for (10,5)-(20,10).
KvtHMesh* KvtHMeshMgr::FindNeighbor(KvtHMesh* mesh, int direction) const {
  if (!mesh || direction < 1 || direction > 8) return nullptr;
  const _FRECT& e = mesh->Extent();
  const double w = e.x2 - e.x1, h = e.y2 - e.y1;
  _FRECT t = e;
  if (direction == 1 || direction == 2 || direction == 8) t.x1 = e.x1 - w, t.x2 = e.x1;
  if (direction == 4 || direction == 5 || direction == 6) t.x1 = e.x2, t.x2 = e.x2 + w;
  if (direction == 2 || direction == 3 || direction == 4) t.y1 = e.y2, t.y2 = e.y2 + h;
  if (direction == 6 || direction == 7 || direction == 8) t.y1 = e.y1 - h, t.y2 = e.y1;
  // While a current mesh is set it is the only candidate; the list is not searched.
  if (KvtHMesh* current = GetCurrentMesh()) return SameRect(current->Extent(), t) ? current : nullptr;
  for (const auto& m : m_ppMesh)
    if (SameRect(m->Extent(), t)) return m.get();
  return nullptr;
}

// Fills a 3 x 3 block by place, not by the directions of FindNeighbor: 0 to 2 lie on the low-y
// side, 3 and 5 beside the mesh, 6 to 8 on the high-y side, and 4 is the mesh itself. Side places
// need the whole edge in common, corner places just the corner point. A null mesh leaves the
// result cleared.
void KvtHMeshMgr::FindNeighbors(KvtHMesh* mesh, _HMESHNEIGHBORS* neighbours) const {
  if (!neighbours) return;
  *neighbours = _HMESHNEIGHBORS{};
  if (!mesh) return;
  neighbours->mesh[4] = mesh;
  const _FRECT& a = mesh->Extent();
  const double s = mesh->GetCellSize();
  for (const auto& owned : m_ppMesh) {
    KvtHMesh* m = owned.get();
    // Cell sizes are compared exactly, without the tolerance used for the edges.
    if (m == mesh || m->GetCellSize() != s) continue;
    const _FRECT& b = m->Extent();
    int place = -1;
    if (Near(b.x2, a.x1) && Near(b.y2, a.y1)) place = 0;
    else if (Near(b.x1, a.x1) && Near(b.x2, a.x2) && Near(b.y2, a.y1)) place = 1;
    else if (Near(b.x1, a.x2) && Near(b.y2, a.y1)) place = 2;
    else if (Near(b.x2, a.x1) && Near(b.y1, a.y1) && Near(b.y2, a.y2)) place = 3;
    else if (Near(b.x1, a.x2) && Near(b.y1, a.y1) && Near(b.y2, a.y2)) place = 5;
    else if (Near(b.x2, a.x1) && Near(b.y1, a.y2)) place = 6;
    else if (Near(b.x1, a.x1) && Near(b.x2, a.x2) && Near(b.y1, a.y2)) place = 7;
    else if (Near(b.x1, a.x2) && Near(b.y1, a.y2)) place = 8;
    // If two meshes fit the same place, the later one in the list wins.
    if (place >= 0) neighbours->mesh[place] = m;
  }
}

// The caller owns the returned layer. A negative a turns b into a choice of meshes; a and b still
// reach ToLayer unchanged.
KvtLayer* KvtHMeshMgr::ContoursToLayer(double a, double b, double c, int bJoin, HxProgress* progress) {
  std::unique_ptr<KvtLayer> layer = LayerInFrame(*this);
  std::unique_ptr<HxProgress> child(progress ? progress->CreateChild() : nullptr);
  if (child) child->Setup(17, 1, -1, -1, -1);
  int first = 0, last = m_nMesh;
  if (a < 0 && b < 0) {
    // With b = -3 and ten meshes only index 3 is used; b = -20 is held to index 9. In an empty
    // project this gives -1, which the loop's lower bound of 0 absorbs.
    first = std::min(static_cast<int>(std::fabs(b)), m_nMesh - 1);
    last = first + 1;
  } else if (a < 0 && b > 0) {
    // A positive b takes the first meshes of the list: b = 4 gives indices 0 to 3.
    last = std::min(static_cast<int>(b), m_nMesh);
  }
  double diagonal = 0;
  // Keeps the cell diagonal of the mesh visited last. Cells of 3 x 4 give 5, so contour ends are
  // later joined with a distance of 10.
  auto remember = [&](KvtHMesh& m) {
    if (m.GetWidth() > 0 && m.GetHeight() > 0)
      diagonal = std::hypot(m.Extent().Width() / m.GetWidth(), m.Extent().Height() / m.GetHeight());
  };
  if (KvtHMesh* current = GetCurrentMesh()) {
    KvtHMesh* none[9] = {};
    current->ToLayer(layer.get(), a, b, c, none, child.get());
    remember(*current);
  } else {
    for (int i = std::max(first, 0); i < last; ++i) {
      // Counting against twice the number of meshes takes this loop to half of the range at most.
      // Stopping here keeps the contours made so far.
      if (m_nMesh > 1 && progress && progress->Step(i, m_nMesh * 2)) break;
      KvtHMesh* m = GetMesh(i);
      if (!m) continue;
      // Indexed by direction, so element 0 stays null.
      KvtHMesh* nine[9] = {};
      for (int d = 1; d <= 8; ++d) nine[d] = FindNeighbor(m, d);
      m->ToLayer(layer.get(), a, b, c, nine, child.get());
      remember(*m);
    }
  }
  // The child goes before its parent is handed on to the joining step.
  child.reset();
  if (GetCurrentMesh() && bJoin == 1) {
    KvtLayer* joined = JoinContourEnds(layer.get(), 2 * diagonal, a, progress);
    // This deletes the unjoined layer, so the joined one has to be a separate object.
    layer.reset(joined);
    if (!layer) return nullptr;
  }
  if (layer->GetTableCount(KIND_ARC) <= 0 && layer->GetTableCount(KIND_POL) <= 0) return nullptr;
  return layer.release();
}

// An interval of 0 is let through, and unlike the contour layer an empty result is still returned.
// Each mesh gets the project's height range, not its own.
KvtLayer* KvtHMeshMgr::ElevationPointsToLayer(double interval, HxProgress* progress) {
  if (interval < 0) return nullptr;
  std::unique_ptr<KvtLayer> layer = LayerInFrame(*this);
  const double lo = GetMinHeight(), hi = GetMaxHeight();
  if (KvtHMesh* current = GetCurrentMesh()) {
    current->PointsNearContours(layer.get(), interval, lo, hi, nullptr);
    return layer.release();
  }
  for (int i = 0; i < m_nMesh; ++i) {
    if (progress && progress->Step(i, m_nMesh)) break;
    m_ppMesh[static_cast<size_t>(i)]->PointsNearContours(layer.get(), interval, lo, hi, nullptr);
  }
  return layer.release();
}

// Keeps the colours of the first two entries and drops any others. Heights 12.3 to 87.6 give a
// range of 12 to 88.
void KvtHMeshMgr::SetDefaultColorRange() {
  if (!HasContent() || !m_pColorMap[0]) return;
  HColorMap& map = *m_pColorMap[0];
  if (map.GetEntryCount() < 2) return;
  __HCOLORMAP two[2] = {*map.GetEntry(0), *map.GetEntry(1)};
  two[0].Height = std::floor(GetMinHeight());
  two[1].Height = std::ceil(GetMaxHeight());
  // A flat project at 50 gets 49 to 51, so the range never has zero width.
  if (!(two[1].Height > two[0].Height)) {
    two[0].Height -= 1;
    two[1].Height += 1;
  }
  map.SetColorMap(two, 2);
}

// Walks a height histogram and adds an entry each time another equal share of cells has been
// passed. Returns the number of entries, or 0 if no classes were made.
int KvtHMeshMgr::ClassifyColorMap(int classes, int flags) {
  if (m_nMesh == 0 || classes <= 1 || !m_pColorMap[0] || m_pColorMap[0]->GetEntryCount() < 2) return 0;
  HColorMap& map = *m_pColorMap[0];
  const double lo = GetMinHeight(), hi = GetMaxHeight();
  const int bins = std::max(classes * 100, 20000);
  std::vector<int> histogram(static_cast<size_t>(bins) + 1, 0);
  int64_t total = 0;
  if (KvtHMesh* current = GetCurrentMesh()) {
    total = current->Histogram(lo, hi, histogram, nullptr);
  } else {
    for (const auto& m : m_ppMesh) total += m->Histogram(lo, hi, histogram, nullptr);
  }
  if (total <= 0) return 0;
  int64_t per = total / (classes - 1);
  if (per <= 0) return 0;
  // Both end colours must be read before ClearEntries removes the entries that hold them.
  const uint32_t c0 = map.GetEntry(0)->Color, c1 = map.GetEntry(map.GetEntryCount() - 1)->Color;
  double h0[3], h1[3];
  RgbToHsv((c0 & 0xFF) / 255.0, ((c0 >> 8) & 0xFF) / 255.0, ((c0 >> 16) & 0xFF) / 255.0, &h0[0], &h0[1], &h0[2]);
  RgbToHsv((c1 & 0xFF) / 255.0, ((c1 >> 8) & 0xFF) / 255.0, ((c1 >> 16) & 0xFF) / 255.0, &h1[0], &h1[1], &h1[2]);
  map.ClearEntries();
  auto add = [&](uint32_t colour, double height) {
    __HCOLORMAP e = HColorMapEntry(colour, height);
    e.Mode = static_cast<uint8_t>(flags & 1);
    map.AddEntry(e);
  };
  // When the lowest bin alone fills a share, the loop itself adds an entry at lo, so none is added
  // beforehand. With 1000 cells and 5 classes the share is 250; a first bin of 300 changes it to
  // 200.
  if (histogram[0] >= per) {
    per = total / classes;
    if (per <= 0) return 0;
  } else {
    add(c0, lo);
  }
  int64_t sum = 0;
  int made = 0;
  for (int i = 0; i <= bins; ++i) {
    sum += histogram[static_cast<size_t>(i)];
    if (sum < per) continue;
    // One bin may fill several shares but adds one entry: a sum of 650 with a share of 200
    // advances made by 3 and carries 50. The map can therefore end up with fewer entries than
    // classes.
    made += static_cast<int>(sum / per);
    sum %= per;
    const double t = static_cast<double>(made) / classes;
    double r, g, b;
    HsvToRgb(h0[0] + (h1[0] - h0[0]) * t, h0[1] + (h1[1] - h0[1]) * t, h0[2] + (h1[2] - h0[2]) * t, &r, &g, &b);
    const uint32_t colour = static_cast<uint32_t>(std::lround(r * 255)) |
                            (static_cast<uint32_t>(std::lround(g * 255)) << 8) |
                            (static_cast<uint32_t>(std::lround(b * 255)) << 16);
    add(colour, lo + i * (hi - lo) / (bins + 1));
  }
  return map.GetEntryCount();
}

// Crops in place and returns the same block, which is not reallocated. Both axes lose a at the
// start and b at the end; rows count in memory order. At 24 bits, width 100 with a = 2 and b = 3
// becomes 95, and the stride falls from 300 to 288.
BITMAPINFOHEADER* CropDib(BITMAPINFOHEADER* dib, int a, int b) {
  if (!dib || a < 0 || b < 0) return dib;
  const int width = dib->biWidth, height = std::abs(dib->biHeight), bits = dib->biBitCount;
  const int w = width - (a + b), h = height - (a + b);
  if (w <= 0 || h <= 0 || bits < 8) return dib;
  const size_t oldStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t newStride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  const size_t rowBytes = static_cast<size_t>(w) * bits / 8;
  uint8_t* pixels = reinterpret_cast<uint8_t*>(dib) + dib->biSize + dib->biClrUsed * 4;
  // Rows must move in ascending order: the target never passes its source, so rows still to be
  // moved stay intact. Source and target can overlap, hence memmove.
  for (int i = 0; i < h; ++i)
    std::memmove(pixels + newStride * i, pixels + oldStride * (i + a) + static_cast<size_t>(a) * bits / 8, rowBytes);
  dib->biWidth = w;
  // The sign is kept because it tells top-down rows from bottom-up ones.
  dib->biHeight = dib->biHeight < 0 ? -h : h;
  dib->biSizeImage = static_cast<DWORD>(newStride * h);
  return dib;
}
