// The elevation project on the export device (code 31): its visible part,
// found on a 1000 x 1000 grid over its frame, rendered at the device size
// of that part and placed as one image.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "coord/CoordInfo.h"
#include "elev/KvtHMeshMgr.h"
#include "project/KvtMgr.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/KvtPaint.h"
#include "style/ScaleDispControl.h"

namespace {
constexpr double kGrid = 1000.0;

struct FreeDib {
  void operator()(BITMAPINFOHEADER* d) const { std::free(d); }
};
}  // namespace

void KvtAuxPaint::DrawHMeshImage() {
  KvtHMeshMgr* mgr = m_pMgr ? m_pMgr->GetHMeshMgr() : nullptr;
  if (IsCancelled() || !m_pDev || !m_pDev->CanOutImage() || !mgr || !m_lookup || !mgr->GetDisplay() ||
      mgr->GetMeshCount() <= 0)
    return;
  // The project's scale range, tested with the scale check on.
  ScaleDispControl range;
  std::memcpy(&range, m_pMgr->GetHMeshScaleCtrl(), sizeof range);
  const int check = m_lookup->View().CheckScale();
  m_lookup->View().SetCheckScale(1);
  const int inRange = IsScaleVisible(&range);
  m_lookup->View().SetCheckScale(check);
  if (!inRange) return;
  HxRotRect P;
  if (!mgr->GetRotRect(P) || !(P.width > 0) || !(P.height > 0)) return;
  _FRECT seen;
  if (!GetVisiblePixels(P, 0, 0.0, _FRECT(0, 0, kGrid, kGrid), seen, nullptr)) return;
  _FRECT b;
  if (!static_cast<const CoordInfo&>(*mgr).GetBounds(b)) return;
  // Rows of the grid count from the top.
  const double X1 = b.x1 + seen.x1 / kGrid * (b.x2 - b.x1), X2 = b.x1 + seen.x2 / kGrid * (b.x2 - b.x1);
  const double Y1 = b.y1 + (1 - seen.y2 / kGrid) * (b.y2 - b.y1), Y2 = b.y1 + (1 - seen.y1 / kGrid) * (b.y2 - b.y1);
  _FPOINT d0, d1, d3;
  MapToDevice(_FPOINT(X1, Y1, 0), d0);
  MapToDevice(_FPOINT(X1, Y2, 0), d1);
  MapToDevice(_FPOINT(X2, Y1, 0), d3);
  const double w = std::hypot(d3.x - d0.x, d3.y - d0.y), h = std::hypot(d1.x - d0.x, d1.y - d0.y);
  if (!std::isfinite(w) || !std::isfinite(h) || w > 1e9 || h > 1e9) return;
  const int W = static_cast<int>(HxRound(w)), H = static_cast<int>(HxRound(h));
  if (W <= 0 || H <= 0) return;
  std::unique_ptr<BITMAPINFOHEADER, FreeDib> dib(mgr->MakeImage(_FRECT(X1, Y1, X2, Y2), W, H, nullptr, 0));
  if (!dib) return;
  HxRotRect place((X1 + X2) / 2, (Y1 + Y2) / 2, X2 - X1, Y2 - Y1);
  place.angle = 0;
  DrawImage(dib.get(), place, nullptr, 0, 0.0, mgr->GetTitle(), mgr->GetPathName());
}
