// The elevation picture at draw code 31. The visible part of the project's
// extent (found on a 0 to 1000 square) is widened by the largest cell size on
// every side and cut to the extent; the current mesh renders it at the device
// size of that rectangle, and the painter draws the picture over it.
#include "render/paint/drawers/HeightMeshDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

#include "coord/CoordInfo.h"
#include "elev/HColorMap.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/HeightMeshValuesDrawer.h"
#include "render/paint/drawers/ImageEnlarge.h"
#include "render/paint/drawers/TinDrawer.h"
#include "style/ScaleDispControl.h"
#include "web/cjbk/TileBitmaps.h"

namespace {

const _FRECT kUnitSquare(0, 0, 1000, 1000);
// Metres of a degree of latitude, and of longitude at the equator.
constexpr double kMetresPerDegreeY = 110574.0;
constexpr double kMetresPerDegreeX = 111320.0;

// The project's frame over the rectangle, in the view (with its corners
// lower left, upper left, upper right, lower right).
bool ViewRectOf(const KvtPaint& painter, const KvtHMeshMgr& mgr, const _FRECT& r, HxRotRect& out,
                _FPOINT* corners = nullptr) {
  CoordInfo frame;
  frame = static_cast<const CoordInfo&>(mgr);
  if (!frame.SetRotRect(HxRotRect(r))) return false;
  _FPOINT c[4];
  if (!painter.ConvertLayerCoords(&frame, out, c)) return false;
  if (corners)
    for (int i = 0; i < 4; ++i) corners[i] = c[i];
  return out.width > 0 && out.height > 0;
}

// The project's scale range, tested with the painter's scale check on.
bool ScaleVisible(KvtPaint& painter, const KvtMgr& project) {
  ScaleDispControl range;
  std::memcpy(&range, project.GetHMeshScaleCtrl(), sizeof range);
  PaintView& view = painter.View();
  const int check = view.CheckScale();
  view.SetCheckScale(1);
  const int visible = painter.IsScaleVisible(&range);
  view.SetCheckScale(check);
  return visible != 0;
}

}  // namespace

void DrawHeightMesh(const PaintDrawArgs& a) {
  KvtPaint& painter = a.painter;
  if (painter.IsCancelled()) return;
  KvtMgr* project = a.session.Mgr();
  KvtHMeshMgr* mgr = project ? project->GetHMeshMgr() : nullptr;
  if (!mgr || !mgr->GetDisplay() || !mgr->HasContent()) return;
  if (!ScaleVisible(painter, *project)) return;
  _FRECT extent;
  if (!mgr->GetExtent(&extent) || !(extent.x2 > extent.x1) || !(extent.y2 > extent.y1)) return;

  HxRotRect whole;
  if (!ViewRectOf(painter, *mgr, extent, whole)) return;
  _FRECT seen;
  if (!painter.GetProjectedBounds(whole, 0, 0.0, kUnitSquare, seen, nullptr)) return;

  // The visible fractions (y counted from the top in the square), widened by a cell.
  double cx = mgr->GetMaxCellSize(), cy = cx;
  if (!(cx > 0)) cx = cy = 0;
  if (mgr->IsDeg()) {
    const double lat = (extent.y1 + extent.y2) / 2 * std::numbers::pi / 180;
    cx /= kMetresPerDegreeX * std::max(std::cos(lat), 1e-6);
    cy /= kMetresPerDegreeY;
  }
  const double w = extent.x2 - extent.x1, h = extent.y2 - extent.y1;
  _FRECT r(extent.x1 + seen.x1 / 1000 * w - cx, extent.y2 - seen.y2 / 1000 * h - cy,
           extent.x1 + seen.x2 / 1000 * w + cx, extent.y2 - seen.y1 / 1000 * h + cy);
  r.x1 = std::max(r.x1, extent.x1), r.y1 = std::max(r.y1, extent.y1);
  r.x2 = std::min(r.x2, extent.x2), r.y2 = std::min(r.y2, extent.y2);
  if (!(r.x2 > r.x1) || !(r.y2 > r.y1)) return;

  HxRotRect view;
  if (!ViewRectOf(painter, *mgr, r, view)) return;
  const long pw = std::lround(painter.MapLenToView(view.width, 1));
  const long ph = std::lround(painter.MapLenToView(view.height, 0));
  if (pw <= 0 || ph <= 0) return;

  KvtHMesh* mesh = mgr->GetCurrentMesh();
  HColorMap* colours = mgr->GetColorMap(0);
  if (!colours) return;
  OwnedDib dib;
  if (mesh) {
    unsigned flags = KvtHMesh::kViewAlpha | KvtHMesh::kViewAverageShade | KvtHMesh::kViewClip;
    if (static_cast<int32_t>(colours->ColorNone) < 0) flags |= KvtHMesh::kViewClearNone;
    if (static_cast<int32_t>(colours->ColorSea) < 0) flags |= KvtHMesh::kViewClearSea;
    dib.reset(mesh->RenderView(&r, static_cast<int>(pw), static_cast<int>(ph), *colours, flags, nullptr));
  } else {
    // Several meshes without a merged one, or network meshes: the whole project.
    dib.reset(mgr->RenderDib(&r, nullptr, 0, 0, nullptr, 0));
  }
  if (!dib) return;

  // The picture covers the rectangle the mesh snapped it to.
  _FPOINT corners[4];
  if (!ViewRectOf(painter, *mgr, r, view, corners)) return;
  if (painter.m_nImageUltraFine && !a.session.NoFastPaint()) {
    // A picture none of which is in view is not drawn at all.
    const int W = dib->biWidth, H = std::abs(dib->biHeight);
    const _FRECT whole(0, 0, W, H);
    _FRECT visible;
    double magnification = 0;
    if (!painter.GetProjectedRect(corners, whole, visible, &magnification)) return;
    // Magnified twice or more: the visible cells enlarged by a whole factor, drawn on their own corners.
    const double factor = std::min({magnification, 256.0, 4096.0 / W, 4096.0 / H});
    if (factor >= 2) {
      // Crop rows count from the top, the enlargement's from the first stored row.
      const RECT crop = ImageCropRect(visible, W, H);
      OwnedDib big(CropScaleTileDib(crop.left, H - 1 - crop.bottom, crop.right - crop.left + 1,
                                    crop.bottom - crop.top + 1, static_cast<int>(HxRound(factor)), dib.get()));
      if (big) {
        const PaintView& pv = painter.View();
        _FPOINT quad[4];
        CropCorners(corners, W, H, crop, pv.Transform().UsesWebMercator() ? &pv.Transform().Mercator() : nullptr,
                    quad);
        painter.DrawImage(big.get(), quad, 0, nullptr, mgr->GetTransparentMode(), mgr->GetTransparentColor(),
                          mgr->GetAlphaMode(), mgr->GetAlpha() & 0xFF, 0);
        return;
      }
    }
  }
  view.angle = 0;
  painter.DrawImageXform(dib.get(), view, 0, nullptr, mgr->GetTransparentMode(), mgr->GetTransparentColor(),
                         mgr->GetAlphaMode(), mgr->GetAlpha() & 0xFF, 0, 0.0, 0);
}

void RegisterHeightMeshDrawers(PaintDrawers& table) {
  table.Register(PaintOp::kHeightMesh, DrawHeightMesh);
  RegisterTinDrawer(table);
  RegisterHeightMeshValuesDrawer(table);
}
