// The bird's-eye picture of a whole project: every mesh through one camera,
// the coarser first and the farther first among meshes of one cell size,
// optionally draped with a texture over the project's bounds and followed
// by a pass of line drawing; and the part of the view plane such a picture
// covers.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "elev/H3DCamera.h"
#include "elev/HColorMap.h"
#include "elev/HMeshOrder.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHMeshRender.h"
#include "util/HxProgress.h"

// The extent's edges in degrees, measured in the plane of the project's UTM zone.
void KvtHMeshMgr::MeasureEdgeInset() {
  _FRECT e;
  // Without bounds the inset keeps the value of the last measurement instead of falling back to 0.
  if (!GetBounds(&e)) return;
  _FPOINT sw, se, nw, ne;
  ToMetric(_FPOINT(e.x1, e.y1, 0), &sw);
  ToMetric(_FPOINT(e.x2, e.y1, 0), &se);
  ToMetric(_FPOINT(e.x1, e.y2, 0), &nw);
  ToMetric(_FPOINT(e.x2, e.y2, 0), &ne);
  const double north = std::hypot(ne.x - nw.x, ne.y - nw.y), south = std::hypot(se.x - sw.x, se.y - sw.y);
  // Half the difference is the share of each end when the shorter edge is centred on the longer
  // one: edges of 64000 and 60000 give 2000. The absolute value makes the result the same
  // whichever edge is longer.
  m_fEdgeInset = std::fabs(north - south) / 2;
}

int KvtHMeshMgr::GetBirdsEyeBounds(const H3DCamera& camera, _FRECT* rect) const {
  // Network meshes alone do not count here: without an ordinary mesh the result is 0 and the
  // rectangle stays untouched.
  if (!rect || m_nMesh <= 0) return 0;
  _FRECT E;
  if (!GetExtent(&E)) return 0;
  // With a view distance the heights and the extent play no part in the size. A distance of 1000
  // and half angles of 45 degrees give a rectangle of 2000 x 2000 around the projected target.
  if (const double d = camera.GetViewDistance(); d > 0) {
    const double w = std::fabs(d * std::tan(camera.GetHalfAngleX()));
    const double h = std::fabs(d * std::tan(camera.GetHalfAngleY()));
    _FPOINT p;
    camera.Project(camera.GetTarget(), &p);
    *rect = _FRECT(p.x - w, p.y - h, p.x + w, p.y + h);
    return 1;
  }
  // The extent becomes a box between the lowest and the highest height. Both heights are needed
  // because a tilted camera moves a high corner to another place in the view plane than the low
  // corner below it.
  const double lo = GetMinHeight(), hi = GetMaxHeight();
  const _FPOINT corners[8] = {{E.x1, E.y1, lo}, {E.x1, E.y2, lo}, {E.x2, E.y2, lo}, {E.x2, E.y1, lo},
                              {E.x1, E.y1, hi}, {E.x1, E.y2, hi}, {E.x2, E.y2, hi}, {E.x2, E.y1, hi}};
  for (int k = 0; k < 8; ++k) {
    _FPOINT p;
    camera.Project(corners[k], &p);
    // The first corner seeds the rectangle, so whatever the caller left in it cannot widen the
    // result.
    if (k == 0) *rect = _FRECT(p.x, p.y, p.x, p.y);
    rect->x1 = std::min(rect->x1, p.x), rect->y1 = std::min(rect->y1, p.y);
    rect->x2 = std::max(rect->x2, p.x), rect->y2 = std::max(rect->y2, p.y);
  }
  return 1;
}

namespace {

// Lets a unique_ptr release a DIB with free, as these pictures require; the default deleter would
// use delete.
struct DibFree {
  void operator()(BITMAPINFOHEADER* dib) const { std::free(dib); }
};

// The part of the texture under a mesh (fractions of the project's bounds),
// as a new 24-bit DIB; null when it is empty or cannot be had.
BITMAPINFOHEADER* CutTexture(const BITMAPINFOHEADER* texture, const _FRECT& e, const _FRECT& P) {
  const int bpp = texture->biBitCount;
  const long long Wt = texture->biWidth, Ht = std::llabs(static_cast<long long>(texture->biHeight));
  // The negated comparisons also turn away bounds that hold a NaN, so the divisions below have a
  // positive divisor.
  if ((bpp != 24 && bpp != 8) || Wt <= 0 || Ht <= 0 || !(P.x2 > P.x1) || !(P.y2 > P.y1)) return nullptr;
  const double fx1 = (e.x1 - P.x1) / (P.x2 - P.x1), fx2 = (e.x2 - P.x1) / (P.x2 - P.x1);
  const double fy1 = (e.y1 - P.y1) / (P.y2 - P.y1), fy2 = (e.y2 - P.y1) / (P.y2 - P.y1);
  auto at = [](double v, long long size) { return static_cast<long long>(std::trunc(std::clamp(v, 0.0, 1.0) * size)); };
  // The left edge is cut down to a whole pixel and the right one rounded to the nearest. For
  // bounds 0..100, a mesh over 25..50 and a texture 400 pixels wide, left is 100, right is 200 and
  // the cut is 100 wide. Clamping drops what lies outside the bounds.
  const long long left = at(fx1, Wt), right = std::min(Wt, static_cast<long long>(std::trunc(std::clamp(fx2, 0.0, 1.0) * Wt + 0.5)));
  // Map y grows upwards while these rows count from the top, so the mesh's upper edge gives the
  // top row and its lower edge the bottom row.
  const long long top = at(1 - fy2, Ht), bottom = std::min(Ht, static_cast<long long>(std::trunc(std::clamp(1 - fy1, 0.0, 1.0) * Ht + 0.5)));
  const long long w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return nullptr;
  BITMAPINFOHEADER* cut = HMeshNewDib(static_cast<int>(w), static_cast<int>(h), 24, 0);
  if (!cut) return nullptr;
  // In an 8-bit DIB a colour count of 0 stands for the full 256 entries.
  const unsigned colours = bpp == 8 ? (texture->biClrUsed ? std::min<unsigned>(texture->biClrUsed, 256) : 256) : 0;
  const uint8_t* palette = reinterpret_cast<const uint8_t*>(texture) + texture->biSize;
  // A 24-bit DIB may carry a colour table too, so its entries are skipped to reach the pixels.
  const uint8_t* bits = palette + static_cast<size_t>(bpp == 8 ? colours : texture->biClrUsed) * 4;
  // DIB rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits and take 16 bytes.
  const size_t sStride = static_cast<size_t>(((Wt * bpp + 31) / 32) * 4);
  const size_t dStride = HMeshDibStride(static_cast<int>(w), 24);
  uint8_t* out = HMeshDibBits(cut);
  for (long long y = 0; y < h; ++y) {
    // Rows counted from the top of each picture; both are stored bottom row first.
    const uint8_t* src = bits + sStride * static_cast<size_t>(Ht - 1 - (top + y));
    uint8_t* dst = out + dStride * static_cast<size_t>(h - 1 - y);
    for (long long x = 0; x < w; ++x) {
      // An index past the colour table takes the last entry. Palette entries begin with blue,
      // green and red, the byte order of a 24-bit pixel, so the same three-byte copy serves both
      // formats.
      const uint8_t* p = bpp == 24 ? src + (left + x) * 3
                                   : palette + static_cast<size_t>(std::min<unsigned>(src[left + x], colours - 1)) * 4;
      std::memcpy(dst + x * 3, p, 3);
    }
  }
  return cut;
}

}  // namespace

int KvtHMeshMgr::DrawBirdsEye(BITMAPINFOHEADER* picture, const _FRECT& viewBox, H3DCamera* camera,
                              HColorMap* colours, const BITMAPINFOHEADER* texture, int keepBackground,
                              H3DLineBuffer* lineBuffer, BITMAPINFOHEADER* topView, HxProgress* progress) {
  if (!picture || !camera) return 0;
  HColorMap* cm = colours ? colours : GetColorMap(2);
  if (!cm) return 0;
  // Measured anew for each picture, before any mesh is drawn with this project as its argument.
  if (IsDeg()) MeasureEdgeInset();
  const int count = m_nMesh;
  std::vector<HMeshDepthRecord> order;
  try {
    order.resize(static_cast<size_t>(std::max(count, 0)));
  } catch (const std::bad_alloc&) {
    // Without the order the meshes are not drawn; the picture keeps its background.
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    const KvtHMesh* m = m_ppMesh[static_cast<size_t>(i)].get();
    // The record carries the list index, so sorting leaves the mesh list alone. That matters
    // because list order decides which mesh wins an overlap and which one is the reference mesh.
    order[static_cast<size_t>(i)] = {i, MeshCentreDepth(*this, *m, *camera), m->GetUPP()};
  }
  if (count > 1) std::qsort(order.data(), order.size(), sizeof(HMeshDepthRecord), CompareMeshDepthRecords);

  // The gradient fills the background and therefore has to come before the first mesh.
  if (!keepBackground) {
    HMeshPaintGradient(picture, cm->ColorTop, cm->ColorBottom, true);
    if (topView) HMeshPaintGradient(topView, cm->ColorTop, cm->ColorBottom, false);
  }
  _MProgress adapter;
  adapter.m_nParts = count;
  adapter.m_nLast = 0;
  adapter.m_pOuter = progress;
  // The adapter places each mesh's progress within the whole through the part number set before
  // each draw. Without a caller's progress object the meshes get null, not an adapter with nothing
  // behind it.
  HxProgress* report = progress ? &adapter : nullptr;
  _FRECT P;
  const bool haveBounds = GetBounds(&P) != 0;

  auto neighboursOf = [this](KvtHMesh* m) {
    _HMESHNEIGHBORS nine;
    FindNeighbors(m, &nine);
    MeshNeighbours out;
    for (int k = 0; k < 9; ++k) out.mesh[k] = nine.mesh[k];
    return out;
  };
  for (int k = 0; k < count; ++k) {
    KvtHMesh* m = m_ppMesh[static_cast<size_t>(order[static_cast<size_t>(k)].index)].get();
    const MeshNeighbours nine = neighboursOf(m);
    adapter.m_iPart = k;
    std::unique_ptr<BITMAPINFOHEADER, DibFree> cut;
    // The cut lives for one mesh only. When it is null, the mesh is still drawn, just without a
    // texture.
    if (texture && haveBounds) cut.reset(CutTexture(texture, m->Extent(), P));
    m->DrawBirdsEye(picture, viewBox, camera, *cm, nine, this, cut.get(), nullptr, topView, report);
  }
  // Lines wait until all meshes are painted; drawn along with their own mesh, they could be
  // covered by a nearer one. This pass keeps the same order and leaves out the texture and the top
  // view.
  if (lineBuffer)
    for (int k = 0; k < count; ++k) {
      KvtHMesh* m = m_ppMesh[static_cast<size_t>(order[static_cast<size_t>(k)].index)].get();
      const MeshNeighbours nine = neighboursOf(m);
      adapter.m_iPart = k;
      m->DrawBirdsEye(picture, viewBox, camera, *cm, nine, this, nullptr, lineBuffer, nullptr, report);
    }
  return 1;
}
